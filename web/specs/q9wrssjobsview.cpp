/*
 * Turns the job selection in a request's query into an RSS document. Body translates the query
 * into arguments of "jobs" and runs the command into a pane, whose callbacks write the document in
 * order: BeginPane the HTTP head and the channel, JobRecord the items, EndPane the closing tags.
 * The job spec comes inside the records and has to be decoded before an item can be written,
 * because the fields are recognised by their codes in it. Field values are escaped twice, as HTML
 * and then as XML text. Another view can run the pane too, if it fills the title and the presets
 * before the command starts.
 */
#include "web/specs/q9wrssjobsview.h"

#include <cstring>
#include <vector>

#include "support/error.h"
#include "sys/enviro.h"
#include "web/framework/q9whtml.h"
#include "web/framework/treepath.h"
#include "web/server/actioncodes.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/specs/changeshelper.h"
#include "web/specs/q9wrssview.h"

namespace {

// Job fields by the code of their spec field.
const int kNameCode = 101;
const int kUserCode = 103;
const int kDateCode = 104;
const int kDescCode = 105;

// A query value that is there and not empty.
const StrPtr *Given(q9wRequest *request, const char *name)
{
    const StrPtr *v = request->query.GetVar(name);
    return v && v->Length() ? v : nullptr;
}

// The first n characters of text: UTF-8 characters on a unicode server,
// bytes otherwise.
int CharPrefix(const StrPtr &text, int n, int unicode)
{
    // The result is a byte length in both modes. With n = 2, three two-byte characters give 4 on a
    // unicode server and 2 otherwise.
    if (!unicode)
        return text.Length() < n ? text.Length() : n;
    const char *p = text.Text();
    const char *end = p + text.Length();
    for (int chars = 0; p < end && chars < n; ++chars) {
        // The decoder leaves p on the last byte of the character, so the extra step moves on to
        // the next one.
        DecodeUtf8Char(&p);
        ++p;
    }
    // A sequence broken off at the end of the text can carry p past end; the whole length is
    // returned then, never more.
    return (int)(p < end ? p - text.Text() : text.Length());
}

// The short description of an item's title: the first bytes of the
// description, less trailing blanks, control bytes and the bytes of a
// character the cut may have split.
void TitleDescription(const StrPtr &desc, StrBuf &out)
{
    int n = desc.Length() > q9wRSSJobsPane::kTitleBytes ? q9wRSSJobsPane::kTitleBytes
                                                         : desc.Length();
    const unsigned char *p = (const unsigned char *)desc.Text();
    // Stopping at 1 keeps the first byte whatever it is, and leaves an empty description at length
    // 0. A 60-byte text is cut to 40, and if bytes 39 and 40 are blanks, 38 remain.
    while (n > 1 && (p[n - 1] <= ' ' || p[n - 1] >= 0x7F))
        --n;
    out.Set(desc.Text(), n);
}

} // namespace

q9wRSSJobsView::q9wRSSJobsView(q9wRequest *r) : q9wView(r) {}

void q9wRSSJobsView::Body()
{
    // FeedCount gives -1 for a missing, empty or non-numeric "mx", and then no "-m" is sent. A
    // count of 0 comes back as 1, and large ones are capped.
    int n = q9wRSSView::FeedCount(request->query.GetVar("mx"));
    if (n > 0) {
        StrBuf count;
        count << n;
        request->AddArg(StrRef("-m"));
        request->AddArg(count);
    }
    if (const StrPtr *ft = Given(request, "ft")) {
        request->AddArg(StrRef("-e"));
        request->AddArg(*ft);
    }
    // Being there is what counts for "jasc", "jfp" and "jin": even an empty value switches them
    // on.
    if (!request->query.GetVar("jasc"))
        request->AddArg(StrRef("-r"));
    // Integrated fixes as on the job list: never for a browser that -s h
    // keeps them from.
    int jin = request->query.GetVar("jin") && !request->BranchHistoryHidden();
    if (jin)
        request->AddArg(StrRef("-i"));
    request->AddArg(StrRef("-l"));
    // "jin" brings the path along even without "jfp", so "-i" is not sent without passing through
    // the path arguments below.
    if (request->query.GetVar("jfp") || jin) {
        StrBuf path(request->path);
        if (request->ContextAction() == Ac::DepotTree)
            TreePath(request->path, path);
        // As on the job list: each path of the text an argument, none a
        // flag.
        std::vector<StrBuf> paths;
        ChangesHelper::PathArguments(path, paths);
        for (const StrBuf &p : paths)
            request->AddArg(p);
    }
    q9wRSSJobsPane pane(this, request);
    request->CommandRunner("jobs", 0, nullptr, &pane);
    request->EndCommand();
}

q9wRSSJobsPane::q9wRSSJobsPane(q9wView *v, q9wRequest *r) : q9wPane(v, r) {}

// The pointer returned refers to a member, so it stays valid after the call, but the next call
// writes the same buffer again. "mx=0" yields "1"; "mx=abc" falls back to the preset, or to null
// when there is none.
const StrPtr *q9wRSSJobsPane::Count()
{
    int n = q9wRSSView::FeedCount(request->query.GetVar("mx"));
    if (n > 0) {
        count.Clear();
        count << n;
        return &count;
    }
    return maxPreset.Length() ? &maxPreset : nullptr;
}

const StrPtr *q9wRSSJobsPane::Filter()
{
    // An "ft" that is present but empty still wins over the preset: the result is then an empty
    // text, not null, and callers must test its length as well.
    if (const StrPtr *ft = request->query.GetVar("ft"))
        return ft;
    return filterPreset.Length() ? &filterPreset : nullptr;
}

int q9wRSSJobsPane::FieldHidden(const char *tag, int code)
{
    const StrPtr *first = request->query.GetVar(StrRef("jsf"), 0);
    // Without any "jsf" the codes up to 105 are shown and higher ones hidden. Once a "jsf" is
    // given, the list alone decides, by an exact match of the tag that respects case.
    if (!first)
        return code > kDescCode;
    for (int i = 0; const StrPtr *shown = request->query.GetVar(StrRef("jsf"), i); ++i)
        if (!strcmp(shown->Text(), tag))
            return 0;
    return 1;
}

void q9wRSSJobsPane::BeginPane()
{
    const StrPtr *count = Count();
    const StrPtr *filter = Filter();
    // A title set beforehand is kept. Otherwise a filter of status=open and a count of 25 give
    // "Jobs - (status=open) - Last 25", and neither of them gives "Jobs - All".
    if (!title.Length()) {
        title << "Jobs - ";
        if (filter && filter->Length())
            title << "(" << *filter << ") - ";
        if (count && count->Length())
            title << "Last " << *count;
        else
            title << "All";
    }
    StrBuf out;
    q9wRSSView::FeedStart(request, title, out);

    StrBuf a, b, url;
    request->StateURL(a, nullptr, "cd", "//");
    request->StateURL(b, a.Text(), "md", "c");
    // The link is built from the effective count and filter rather than the raw query, so a feed
    // run with presets links to a job list with that same selection.
    StrBufDict args;
    if (count)
        args.SetVar("mx", *count);
    if (filter)
        args.SetVar("ft", *filter);
    for (const char *name : {"jasc", "jfp", "jin"})
        if (const StrPtr *v = request->query.GetVar(name))
            args.SetVar(name, *v);
    // A feed's addresses are all ASCII.
    q9wURL::MakeURL(url, b.Text(), Ac::ViewJobs, &args, 0);
    // "jsf" may occur several times, so its values are added by hand as separate pairs, for
    // example "&jsf=Status&jsf=User". They do not pass through MakeURL and have to be encoded
    // here.
    for (int i = 0; const StrPtr *shown = request->query.GetVar(StrRef("jsf"), i); ++i) {
        q9wStrBuf value;
        value.UrlEncode(*shown, 0);
        url << "&jsf=" << value;
    }
    StrBuf link;
    q9wRSSView::AbsoluteLink(request, url, link);
    q9wRSSView::ChannelEnd(link, "Quorvant Jobs", out);
    Send(out);
}

void q9wRSSJobsPane::OutputFstatInfo(StrDict *record)
{
    if (record->GetVar("data")) {
        q9wPane::OutputFstatInfo(record);
        return;
    }
    // This route bypasses the base class method, so the pane's opening has to be requested here
    // before an item is sent.
    BeginOnce();
    JobRecord(record);
}

void q9wRSSJobsPane::StatRecord(StrBufDict *record) { JobRecord(record); }

void q9wRSSJobsPane::JobRecord(StrDict *record)
{
    // The definition is looked at before the tests below, and the same record then goes on to be
    // written as an item. Records that come before any definition are dropped, as their fields
    // could not be told apart.
    if (const StrPtr *specdef = record->GetVar("specdef")) {
        // A definition that comes again with later records is the same
        // one: decoding it again would list every field twice.
        if (!specCount) {
            Error e;
            spec.Decode(*specdef, &e);
        }
        ++specCount;
    }
    if (ended || PageLimitReached() || !specCount)
        return;

    StrBuf &out = itemText; // kept from item to item
    out.Clear();
    // lastBuildDate belongs to the channel, so it goes in front of the first item and takes that
    // job's date. The flag is set even if there is no date, so a later job cannot put the element
    // between items.
    if (!started) {
        started = 1;
        SpecField *dateField = spec.Find(kDateCode);
        const StrPtr *date = dateField ? record->GetVar(dateField->tag) : nullptr;
        if (date) {
            out << "        <lastBuildDate>";
            q9wRSSView::FeedDate(q9wRSSView::TimeOf(date), out);
            out << " GMT</lastBuildDate>\n";
        }
    }

    // Kept from item to item.
    StrBuf &name = itemName, &user = itemUser, &date = itemDate, &desc = itemDesc;
    name.Clear();
    user.Clear();
    date.Clear();
    desc.Clear();
    for (int i = 0; i < spec.Count(); ++i) {
        SpecField *f = spec.Get(i);
        const StrPtr *v = record->GetVar(f->tag);
        if (!v)
            continue;
        if (f->code == kNameCode) {
            // A name in double quotes loses them: seven bytes that include both quotes become
            // five. The length test keeps a lone quote from counting as both ends.
            if (v->Length() >= 2 && v->Text()[0] == '"' && v->Text()[v->Length() - 1] == '"')
                name.Set(v->Text() + 1, v->Length() - 2);
            else
                name.Set(*v);
        } else if (f->code == kUserCode) {
            user.Set(*v);
        } else if (f->code == kDateCode) {
            date.Set(*v);
        } else if (f->code == kDescCode) {
            desc.Set(*v);
        }
    }

    StrBuf &shortDesc = itemShortDesc;
    shortDesc.Clear();
    TitleDescription(desc, shortDesc);
    out << "            <item>\n";
    out << "                <title>Job: ";
    q9wRSSView::FeedText(out, name);
    out << ": ";
    q9wRSSView::FeedText(out, shortDesc);
    out << "</title>\n";

    // The items' links carry the page cache: set in the state at the
    // first item, which stays so, and read into the link of no object
    // once (with the page cache it has no cache token).
    if (!itemLinkMade) {
        request->SetStateArg("pgc", "y");
        request->StateLink(itemLink, nullptr, "path", nullptr);
        itemLinkMade = 1;
    }
    StrBuf &object = itemObject, &url = itemUrl;
    object.Set(itemLink);
    AppendPathValue(object, name);
    q9wURL::MakeURL(url, object.Text(), Ac::ViewJob, nullptr, 0);
    out << "                <pubDate>";
    // An empty or unreadable date counts as time 0, so pubDate is written in any case.
    q9wRSSView::FeedDate(q9wRSSView::TimeOf(&date), out);
    out << " GMT</pubDate>\n";
    out << "                <link>";
    itemLinks.Write(request, url, out);
    out << "</link>\n";

    out << "                <author>";
    Enviro environment;
    if (const char *author = environment.Get("Q9WEBRSSAUTHOR")) {
        q9wRSSView::FeedText(out, StrRef(author));
    } else {
        q9wRSSView::FeedText(out, user);
        out << "@";
        q9wRSSView::FeedText(out, user);
        out << ".eml";
    }
    out << "</author>\n";
    out << "                <description>";
    ItemDescription(record, out);
    out << "                </description>\n";
    out << "            </item>\n";
    Send(out);
}

void q9wRSSJobsPane::ItemDescription(StrDict *record, StrBuf &out)
{
    for (int i = 0; i < spec.Count(); ++i) {
        SpecField *f = spec.Get(i);
        // The name is left out even when "jsf" asks for it, since the item's title already shows
        // it. The others follow in the spec's order, not in that of the query.
        if (f->code == kNameCode || FieldHidden(f->tag.Text(), f->code))
            continue;
        if (const StrPtr *v = record->GetVar(f->tag))
            FieldPiece(*f, *v, out);
    }
}

bool q9wRSSJobsPane::PlainPiece(const SpecField &field, const StrPtr &value, StrBuf &out)
{
    // The piece's fixed markup in its feed form, made once.
    struct Marks {
        StrBuf bold, boldEnd, pre, preEnd, valueEnd, lineEnd;
    };
    static const Marks m = [] {
        Marks made;
        q9wFeedForm::Markup(made.bold, "<b>");
        q9wFeedForm::Markup(made.boldEnd, ": </b>");
        q9wFeedForm::Markup(made.pre, "<blockquote><pre>\n");
        q9wFeedForm::Markup(made.preEnd, "\n</pre>\n</blockquote>");
        q9wFeedForm::Markup(made.valueEnd, "\n");
        q9wFeedForm::Markup(made.lineEnd, "<br>\n");
        return made;
    }();
    // Remembers where the piece begins, so that a byte without a table entry, found halfway
    // through, can be undone by cutting out back to this length.
    int start = out.Length();
    out << m.bold;
    bool plain = q9wFeedForm::Text(out, field.tag);
    if (plain) {
        out << m.boldEnd;
        if (field.IsTextType()) {
            StrBuf &shown = pieceText;
            shown.Set(value.Text(), CharPrefix(value, kMaxTextChars, request->unicode));
            out << m.pre;
            plain = q9wFeedForm::LinkedText(out, shown, request->unicode, pieceHtml);
            // The closing marks are added even if the value failed; the cut below removes them
            // together with the rest.
            out << m.preEnd;
        } else {
            plain = q9wFeedForm::Text(out, value);
            out << m.valueEnd;
        }
        out << m.lineEnd;
    }
    if (!plain) {
        out.SetEnd(out.Text() + start);
        out.Terminate();
    }
    return plain;
}

// Tries the table-driven form first and builds the HTML in full only when that refuses. Here a "<"
// in a value becomes "&lt;" as HTML and "&amp;lt;" in the feed, while the markup's own "<b>" is
// escaped once. Both ways must produce the same layout, so a change to the markup has to be made
// in both.
void q9wRSSJobsPane::FieldPiece(const SpecField &field, const StrPtr &value, StrBuf &out)
{
    if (PlainPiece(field, value, out))
        return;
    int keepHigh = request->unicode;
    // The piece's texts are kept from field to field.
    q9wStrBuf &html = pieceHtml;
    StrBuf &shown = pieceText;
    html.Clear();
    html << "<b>";
    AppendHtmlEscaped(html, field.tag, keepHigh, 0);
    html << ": </b>";
    if (field.IsTextType()) {
        // The cut comes before the escaping, so the limit counts characters of the value and
        // cannot split an entity or a link's markup.
        shown.Set(value.Text(), CharPrefix(value, kMaxTextChars, request->unicode));
        html << "<blockquote><pre>\n";
        html.HtmlEscapeLinks(shown, keepHigh);
        html << "\n</pre>\n</blockquote>";
    } else {
        html.HtmlEscape(value, keepHigh, 0);
        html << "\n";
    }
    html << "<br>\n";
    q9wRSSView::FeedText(out, html);
}

void q9wRSSJobsPane::EndPane()
{
    if (ended)
        return;
    // From here on JobRecord writes nothing more and a second call returns early, so no item can
    // follow the closing tags and they are sent once.
    ended = 1;
    Send(StrRef("    </channel>\n</rss>\n"));
}

void q9wRSSJobsPane::HandleError(Error *e)
{
    StrBuf text;
    e->Fmt(&text, EF_NEWLINE);
    // An error may arrive before any job; the opening is requested first so that the error item
    // has a channel to stand in.
    BeginOnce();
    ErrorBox(text.Text(), 1);
}

void q9wRSSJobsPane::ErrorBox(const char *text, int escape)
{
    StrBuf out;
    if (escape) {
        q9wRSSView::ErrorItem(text, out);
    } else {
        // A notice built as HTML (the page-limit warning).
        q9wRSSView::NoticeItem(text, out);
    }
    Send(out);
}

// Messages and plain text are dropped, because they would land as loose text between the channel's
// elements.
void q9wRSSJobsPane::InfoLine(const char *, int) {}

void q9wRSSJobsPane::TextOutput(const char *) {}
