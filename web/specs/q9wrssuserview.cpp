/*
 * Builds two feeds from the spec of one user. Each view first runs "user -o" into a watch pane,
 * which keeps the title, the watched value and a maximum, and then starts a second command from
 * what was kept. The maximum carries the decision between the two steps: while it is 0, because
 * nothing is watched or the spec could not be read, a feed without jobs or changelists is written
 * instead. Reading the spec therefore has to come first.
 */
#include "web/specs/q9wrssuserview.h"

#include "client/clientapi.h"
#include "support/error.h"
#include "support/map/viewmap.h"
#include "support/spec.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/framework/q9wprobepane.h"
#include "web/specs/changeshelper.h"
#include "web/specs/q9wrssjobsview.h"
#include "web/specs/q9wrssview.h"

namespace {

const int kJobViewCount = 25;
const char kSeparator[] = " | ";

// The user the feed is about: the object path's last component, else the
// connection's user.
StrBuf FeedUser(q9wRequest *request)
{
    if (request->leafName.Length())
        return request->leafName;
    return StrBuf(request->api->GetUser());
}

// Runs "user -o" for the feed's user into the pane. A name that the
// server would read as a flag is not asked for.
void ReadUserSpec(q9wRequest *request, q9wRSSWatchPane &pane)
{
    // The pane's maximum is still 0 at this point, so returning without a command leads to the
    // empty feed, with this message as its item.
    if (request->leafName.Text()[0] == '-') {
        pane.failure.Set("Invalid user name.");
        return;
    }
    request->AddArg(StrRef("-o"));
    // With no name in the path the argument is left out, and "user -o" answers for the
    // connection's own user, the one FeedUser puts in the title.
    if (request->leafName.Length())
        request->AddArg(request->leafName);
    request->CommandRunner("user", 0, nullptr, &pane);
    request->EndCommand();
}

// The files of one changelist ("describe -s"), heard silently.
class ChangeFiles : public q9wProbePane {
  public:
    ChangeFiles(q9wView *view, q9wRequest *request) : q9wProbePane(view, request) {}
    void StatRecord(StrDict *record) override
    {
        for (int i = 0; const StrPtr *file = record->GetVar(StrRef("depotFile"), i); ++i)
            files.emplace_back(*file);
    }
    std::vector<StrBuf> files;
};

// The review lines as a mapping, later lines over earlier ones: a file is
// reviewed when the mapping keeps it. A changelist is listed when one of
// its files is reviewed (or when its files could not be read).
class ReviewFilter : public q9wFeedFilter {
  public:
    ReviewFilter(q9wView *v, q9wRequest *r, const std::vector<StrBuf> &lines)
        : view(v), request(r)
    {
        for (const StrBuf &line : lines) {
            bool exclude = line.Text()[0] == '-';
            // The dash is taken off before the quotes, so a quoted path after a dash is unwrapped
            // too.
            StrBuf path(Unquoted(line.Text() + (exclude ? 1 : 0)));
            // The order of insertion matters. After "//depot/..." and then "-//depot/doc/...", a
            // changelist with files under doc alone is not listed, while one that also touches
            // //depot/src/a.c is.
            map.Insert(path, exclude ? MapExclude : MapInclude);
            excludes |= exclude;
        }
    }
    // Lets the caller do without the filter when no line excludes, which saves one "describe" for
    // each changelist.
    bool Excludes() const { return excludes; }

    bool Listed(StrBufDict *record) override
    {
        int64_t value = ChangesHelper::ChangeOf(record ? record->GetVar("change") : nullptr);
        // A record without a usable number cannot be asked about and is listed rather than lost.
        if (value < 0)
            return true;
        StrBuf number;
        number << value;
        ChangeFiles pane(view, request);
        request->AddArg(StrRef("-s"));
        request->AddArg(number);
        request->CommandRunner("describe", 0, nullptr, &pane);
        request->EndCommand();
        if (pane.files.empty())
            return true;
        StrBuf mapped;
        for (const StrBuf &file : pane.files)
            if (map.Translate(file, &mapped))
                return true;
        return false;
    }

  private:
    // A path without the double quotes around it.
    static StrBuf Unquoted(const char *p)
    {
        StrBuf out(p);
        if (out.Length() >= 2 && out.Text()[0] == '"' && out.Text()[out.Length() - 1] == '"')
            out.Set(StrRef(p + 1, out.Length() - 2));
        return out;
    }

    q9wView *view;
    q9wRequest *request;
    ViewMap map;
    bool excludes = false;
};

} // namespace

// --- the shared pane ---------------------------------------------------------

q9wRSSWatchPane::q9wRSSWatchPane(q9wView *v, q9wRequest *r, const char *prefix)
    : q9wPane(v, r), titlePrefix(prefix)
{
}

void q9wRSSWatchPane::TitleField() { title << titlePrefix << FeedUser(request); }

void q9wRSSWatchPane::StatRecord(StrBufDict *record)
{
    // Starts from nothing watched; WatchField raises the value only when it finds its field.
    max = 0;
    if (!spec)
        return;
    for (int i = 0; i < spec->Count(); ++i) {
        SpecField *f = spec->Get(i);
        // The values of a list field are read by index, so looking up the bare tag says nothing
        // about them. Such fields are passed on untested, and WatchField has to cope with an empty
        // list.
        if (!f->IsListType() && !record->GetVar(f->tag))
            continue;
        if (!StrPtr::FoldCompare(f->tag.Text(), "User"))
            TitleField();
        else
            WatchField(f, record);
    }
}

void q9wRSSWatchPane::HandleError(Error *e)
{
    // Messages below a failure are ignored and leave the values already read in force. A failure
    // resets the maximum, so the feed reports the error and runs no second command.
    if (e->GetSeverity() < E_FAILED)
        return;
    failure.Clear();
    e->Fmt(&failure, EF_NEWLINE);
    max = 0;
}

void q9wRSSWatchPane::InfoLine(const char *, int) {}

void q9wRSSWatchPane::TextOutput(const char *) {}

void q9wRSSWatchPane::EmptyFeed(const char *description)
{
    // If no user record arrived, the title has not been set yet and is made here. TitleField
    // appends, so calling it on a title that is already there would double the text.
    if (!title.Length())
        TitleField();
    StrBuf out, link, url;
    q9wRSSView::FeedStart(request, title, out);
    q9wURL::AppendLink(url, request->baseUrl, 0);
    q9wRSSView::LinkText(link, url);
    q9wRSSView::ChannelEnd(link, description, out);
    if (failure.Length())
        q9wRSSView::ErrorItem(failure.Text(), out);
    out << "    </channel>\n</rss>\n";
    Send(out);
}

// --- JobView -----------------------------------------------------------------

q9wRSSJobviewPane::q9wRSSJobviewPane(q9wView *v, q9wRequest *r)
    : q9wRSSWatchPane(v, r, "JobView for ")
{
}

void q9wRSSJobviewPane::WatchField(SpecField *f, StrBufDict *record)
{
    if (StrPtr::FoldCompare(f->tag.Text(), "JobView"))
        return;
    if (const StrPtr *v = record->GetVar(f->tag)) {
        jobView.Set(*v);
        max = kJobViewCount;
    }
}

void q9wRSSJobviewPane::RunJobsFeed()
{
    if (!max) {
        EmptyFeed("Quorvant Jobs");
        return;
    }
    if (!title.Length())
        TitleField();
    StrBuf count;
    count << max;
    // The maximum and the JobView are sent as separate arguments, each following its flag: "-m 25
    // -e" and then the expression.
    StrBuf words[] = {StrBuf("-m"), count, StrBuf("-e"), jobView, StrBuf("-l"), StrBuf("-r")};
    for (StrBuf &w : words)
        request->AddArg(w);
    q9wRSSJobsPane jobs(view, request);
    // The title and presets must be in place before the command runs, because BeginPane reads them
    // for the channel's head. With the title set, the pane does not compose one of its own.
    jobs.title.Set(title);
    jobs.maxPreset.Set(count);
    jobs.filterPreset.Set(jobView);
    request->CommandRunner("jobs", 0, nullptr, &jobs);
    request->EndCommand();
}

// --- reviews -----------------------------------------------------------------

q9wRSSUserPane::q9wRSSUserPane(q9wView *v, q9wRequest *r) : q9wRSSWatchPane(v, r, "Reviews for ")
{
}

void q9wRSSUserPane::WatchField(SpecField *f, StrBufDict *record)
{
    if (StrPtr::FoldCompare(f->tag.Text(), "Reviews") || !f->IsListType())
        return;
    paths.Clear();
    lines.clear();
    int included = 0;
    for (int j = 0; const StrPtr *v = record->GetVar(f->tag, j); ++j) {
        if (!v->Length())
            continue;
        lines.emplace_back(*v);
        // A line that leaves paths out would reach the server as a flag:
        // it only filters what the others find.
        if (v->Text()[0] == '-')
            continue;
        // The separator goes in front of each included path but the first, so skipped lines leave
        // no empty part between two bars.
        if (included++)
            paths << kSeparator;
        paths << *v;
    }
    int n = (int)lines.size();
    // The more lines there are, the smaller the maximum: 1 line gives 60, 3 give 20, 10 give 6,
    // and from 11 on it is 5. Excluding lines count in n as well. With nothing included the
    // maximum stays 0, and the test also keeps n from being 0 in the division.
    if (included)
        max = n > 10 ? 5 : 60 / n;
}

void q9wRSSUserPane::RunReviewsFeed()
{
    if (!max) {
        EmptyFeed("Quorvant Submitted Changelists");
        return;
    }
    StrBuf count;
    count << max;
    ChangesHelper changes(request->api, paths, max, nullptr, nullptr);
    q9wRSSView feed(request);
    ReviewFilter filter(view, request, lines);
    // The joined paths are passed as the pattern too, so the channel's link opens the changelist
    // page on the same paths. The filter is a local object and is needed only until this call
    // returns.
    feed.WriteChangesFeed(&changes, paths.Text(), count.Text(), nullptr, title.Text(),
                          filter.Excludes() ? &filter : nullptr);
}

// --- the views ---------------------------------------------------------------

q9wRSSJobviewView::q9wRSSJobviewView(q9wRequest *r) : q9wView(r) {}

void q9wRSSJobviewView::Display()
{
    q9wRSSJobviewPane pane(this, request);
    ReadUserSpec(request, pane);
    pane.RunJobsFeed();
}

q9wRSSUserView::q9wRSSUserView(q9wRequest *r) : q9wView(r) {}

void q9wRSSUserView::Display()
{
    q9wRSSUserPane pane(this, request);
    // This ends the "user" command before the next one starts on the same request, and fills the
    // pane that the following call reads.
    ReadUserSpec(request, pane);
    pane.RunReviewsFeed();
}
