/*
 * Turns the output of a menu writer into a replayable template, so that later requests are
 * answered by copying bytes and filling holes. Make runs the writer on a request built from an
 * address full of marks, splits the captured text at those marks into steps, and derives a shorter
 * step list through Join. Play first checks that a request has the same action, context, query
 * arguments and state shape, then escapes its parts and hands them to Write. Make and Play share
 * the same splitting and escaping helpers, so a hole is filled the way its mark was written. Play
 * works in buffers shared by all calls on one template, so such calls must not overlap.
 */
#include "web/chrome/q9wmenuhtml.h"
#include "web/chrome/menutemplate.h"

#include <cstring>

#include "client/clientapi.h"
#include "support/strdict.h"
#include "web/framework/q9whtml.h"
#include "web/server/actioncodes.h"
#include "web/server/actionquery.h"
#include "web/server/q9wrequest.h"
#include "web/server/q9wstrbuf.h"
#include "web/server/q9wurl.h"
#include "web/server/web822.h"

namespace {

// The marks: every escaper keeps them as they are.
const char kTokenMark[] = "q9ht";
// The common opening of all the marks in the addresses below and of the token mark; one search for
// it finds a mark of whichever kind that was left in a run.
const char kMark[] = "q9h";

void WriteTokenMark(StrBuf &out) { out.AppendLiteral(kTokenMark); }

// While one stands, every cache token is written as its mark.
class TokenMarks {
  public:
    // Setting a source hands back the one it replaces; the destructor puts that back, so each
    // early return of Make restores it too.
    TokenMarks() : before(q9wURL::SetCacheTokenSource(WriteTokenMark)) {}
    ~TokenMarks() { q9wURL::SetCacheTokenSource(before); }
    TokenMarks(const TokenMarks &) = delete;
    TokenMarks &operator=(const TokenMarks &) = delete;

  private:
    q9wURL::TokenSource before;
};

// The head of the request a template is made from: its request line and
// nothing else; no connection behind it.
class MarkHead : public Web822 {
  public:
    // For an address "/@md=d@//x" the stored line is "/@md=d@//x HTTP/1.0", and a lookup of
    // another header name finds no entry.
    explicit MarkHead(const char *url) : Web822(nullptr)
    {
        StrBuf line(url);
        line << " HTTP/1.0";
        pairs.SetVar("get", line);
    }
    StrPtr *FindVar(const StrPtr &name) override { return pairs.FindVar(name); }
    int VarAt(int i, StrRef &name, StrRef &value) override { return pairs.VarAt(i, name, value); }

  private:
    StrBufDict pairs;
};

// The state arguments a template takes, and the stretch each stands in.
struct Stretch {
    const char *name;
    int part;
};

// A state argument missing from this table makes RawParts and StateTaken refuse the request, so
// its part is not played back.
const Stretch kStretches[] = {
    {"md", q9wMenuTemplate::kState0},  {"cd", q9wMenuTemplate::kState0},
    {"cdf", q9wMenuTemplate::kState0}, {"pc", q9wMenuTemplate::kState1},
    {"pat", q9wMenuTemplate::kState1}, {"lno", q9wMenuTemplate::kState2},
    {"jf", q9wMenuTemplate::kState2},  {"sho", q9wMenuTemplate::kState2},
};

// The name comes with a length because RawParts passes a pointer into the link's text, where no
// end mark follows it. Lengths must agree, so "cd" does not match "cdf".
int StretchOf(const char *name, int length)
{
    for (const Stretch &s : kStretches)
        if ((int)strlen(s.name) == length && !memcmp(s.name, name, (size_t)length))
            return s.part;
    return -1;
}

// The object of a raw state path: what follows its block.
const char *ObjectOf(const StrBuf &raw)
{
    const char *t = raw.Text();
    // In "/@md=d@//a/b" the block runs from after "/@" to the second "@", and the result points at
    // "//a/b". Null means there is no block or it is not closed.
    if (raw.Length() < 2 || t[0] != '/' || t[1] != '@')
        return nullptr;
    const char *end = strchr(t + 2, '@');
    return end ? end + 1 : nullptr;
}

bool Matches(const StrBuf &text, int at, const StrBuf &mark)
{
    // An empty mark must match nowhere: a folder page has an empty leaf, which would otherwise be
    // found at each position. The length test keeps memcmp inside the text.
    return mark.Length() && at + mark.Length() <= text.Length() &&
           !memcmp(text.Text() + at, mark.Text(), (size_t)mark.Length());
}

} // namespace

// The usual pages' templates: the history and the diff of two revisions
// of a file, and the folder page; the address each is made from (a
// folder's path names its parent, which its up link goes to, with a mark
// of its own), and the help topic of its bar.
struct UsualPage {
    int action;
    const char *url;
    const char *topic;
};
constexpr auto kHistoryTemplate =
    ActionAddressOf<Ac::RevisionHistory>("/@md=d&cdf=//q9hd/q9hl&pat=q9hp&jf=q9hj@//q9hd/q9hl");
// The two revisions carry different marks, so that each value's holes can be told apart in the
// output.
constexpr auto kDiffTemplate = JoinTexts(
    ActionAddressOf<Ac::DiffRevisions>("/@md=d&cdf=//q9hd/q9hl&pat=q9hp&jf=q9hj@//q9hd/q9hl"),
    "&rev1=q9hqa&rev2=q9hqb");
constexpr auto kFolderTemplate =
    ActionAddressOf<Ac::DepotTree>("/@md=d&cd=//q9hu/q9hd/&pat=q9hp&jf=q9hj@//q9hu/q9hd/");
// A row's index is its slot number.
const UsualPage kUsualPages[q9wMenuTemplate::kUsualActions] = {
    {Ac::RevisionHistory, kHistoryTemplate.text, "filebrowser"},
    {Ac::DiffRevisions, kDiffTemplate.text, "filebrowser"},
    {Ac::DepotTree, kFolderTemplate.text, "pathbrowser"},
};

int q9wMenuTemplate::UsualSlot(int ac)
{
    for (int slot = 0; slot < kUsualActions; ++slot)
        if (kUsualPages[slot].action == ac)
            return slot;
    return -1;
}

int q9wMenuTemplate::UsualAction(int slot)
{
    // The range test lets the -1 of UsualSlot be passed straight on: this gives -1 again, and
    // UsualUrl and UsualTopic give null.
    return slot >= 0 && slot < kUsualActions ? kUsualPages[slot].action : -1;
}

const char *q9wMenuTemplate::UsualUrl(int slot)
{
    return slot >= 0 && slot < kUsualActions ? kUsualPages[slot].url : nullptr;
}

const char *q9wMenuTemplate::UsualTopic(int slot)
{
    return slot >= 0 && slot < kUsualActions ? kUsualPages[slot].topic : nullptr;
}

const StrBuf &q9wMenuTemplate::ContextObject(q9wRequest *r)
{
    // The context action decides here, not r->action, and a context other than RevisionHistory
    // takes the folder.
    return r->ContextAction() == Ac::RevisionHistory ? r->file : r->folder;
}

void q9wMenuTemplate::Escape(StrBuf &out, const StrPtr &raw, int part, int form,
                             int keepHigh) const
{
    // Query values were cut out of text that AppendQuery had already encoded, so a second encoding
    // could change them; they get the outer escape alone.
    if (part == kQuery0 || part == kQuery1) {
        if (form == kMenuUrl)
            q9wMenuHtml::AppendMenuUrl(out, raw);
        else
            AppendHtmlLinkAttribute(out, raw);
        return;
    }
    StrBuf &path = scratch.path;
    path.Reset();
    AppendUrlEncodedPath(path, raw, keepHigh);
    if (form == kMenuUrl)
        q9wMenuHtml::AppendMenuUrl(out, path);
    else
        AppendHtmlLinkAttribute(out, path);
}

// Cuts the parts out of a real link instead of reading the state's variables, so they have the
// spelling the links use. The state entries of raw are appended to and must come in empty; Play
// resets them and Make passes new ones.
bool q9wMenuTemplate::RawParts(q9wRequest *r, const q9wStateLinks &links, StrBuf *raw) const
{
    const StrBuf &path = ContextObject(r);
    if (strncmp(path.Text(), "//", 2) || !(r->path == path))
        return false;
    // The state as every link writes it, and the path of the file or
    // folder.
    StrBuf &link = scratch.link, &folder = scratch.folder, &leaf = scratch.leaf;
    q9wStateChange toObject = {"path", path.Text()};
    links.Path(link, &toObject, 1, 0);
    const char *object = ObjectOf(link);
    if (!object)
        return false;
    // Skips the "/@" and stops at the closing "@". With an empty block the loop does not run, and
    // the test after it refuses the request.
    const char *t = link.Text(), *end = object - 1;
    for (const char *p = t + 2; p < end;) {
        const char *amp = (const char *)memchr(p, '&', (size_t)(end - p));
        const char *argEnd = amp ? amp : end;
        // An argument without "=" is looked up by its whole text.
        const char *equals = (const char *)memchr(p, '=', (size_t)(argEnd - p));
        int part = StretchOf(p, (int)((equals ? equals : argEnd) - p));
        if (part < 0)
            return false;
        // For "md=d&pat=x&jf=y" the stretches become "md=d", "&pat=x" and "&jf=y". With the "&"
        // inside its stretch, a missing argument leaves no stray separator behind.
        if (part != kState0 || raw[kState0].Length())
            raw[part] << "&";
        raw[part].Append(p, (int)(argEnd - p));
        p = amp ? amp + 1 : end;
    }
    if (!raw[kState0].Length())
        return false;
    // The folder as the links to it write it (a path that opens with two
    // slashes stands as its path value), then the leaf.
    q9wURL::FolderPart(folder, path.Text(), r->mode != 2, r->action);
    if (strncmp(folder.Text(), "//", 2))
        return false;
    raw[kFolder].Reset();
    AppendPathValue(raw[kFolder], folder);
    int folderLength = raw[kFolder].Length();
    // The written folder must be the start of the link's object, since the leaf is taken as
    // whatever follows it: "//a/b" with folder "//a/" leaves "b".
    if (strncmp(object, raw[kFolder].Text(), (size_t)folderLength))
        return false;
    raw[kLeaf].Set(object + folderLength);
    leaf.Reset();
    AppendPathValue(leaf, r->leafName);
    // The rest of the object must also be the request's own leaf name written as a path value; for
    // a folder both are empty.
    return leaf == raw[kLeaf];
}

void q9wMenuTemplate::Steps::Add(const char *run, int length, int part, int form)
{
    // Steps hold offsets, not pointers, because runs may move as it grows. The start is read
    // before the append: with 10 bytes kept, a run of 5 gets start 10 and the next one 15.
    steps.push_back({runs.Length(), length, part, form});
    runs.Append(run, length);
}

bool q9wMenuTemplate::QueryHolds(q9wRequest *r, StrBuf *raw) const
{
    if (r->action != action)
        return false;
    StrRef name, value;
    int count = 0;
    for (int i = 0; r->query.VarAt(i, name, value); ++i) {
        // These two are checked elsewhere: the action above, and the path by RawParts or
        // StateTaken.
        if (name == "ac" || name == "path")
            continue;
        bool known = false;
        for (const StrBuf &n : queryNames)
            known = known || n == name;
        if (!known)
            return false;
        ++count;
    }
    // With names rev1 and rev2, a request giving rev1 alone counts 1 against 2 and is refused, so
    // the lookups below do not meet a missing argument.
    if (count != (int)queryNames.size())
        return false;
    // The query as the links write it, which must be the one received.
    StrBufDict &args = scratch.args;
    StrBuf &query = scratch.query;
    args.ClearVars();
    for (const StrBuf &n : queryNames)
        args.SetVar(n, *r->query.GetVar(n));
    query.Reset();
    q9wURL::AppendQuery(query, action, &args, r->unicode);
    // Equal bytes are required because the values are cut from this text and played back as the
    // links' own.
    if (!(r->urlQuery == query))
        return false;
    for (size_t q = 0; q < queryNames.size(); ++q) {
        // The "&" and "=" around the name keep "rev1" from being found at the end of a longer
        // name. In "&rev1=5&rev2=7" the first value ends at the next "&", the last at the end of
        // the text.
        StrBuf lead("&");
        lead << queryNames[q] << "=";
        const char *at = strstr(query.Text(), lead.Text());
        if (!at)
            return false;
        at += lead.Length();
        const char *end = strchr(at, '&');
        raw[kQuery0 + q].Set(at, end ? (int)(end - at) : (int)strlen(at));
    }
    return true;
}

// Stands in for RawParts when no hole needs a part, which saves building a link, yet still refuses
// a state the writer was not run with.
bool q9wMenuTemplate::StateTaken(q9wRequest *r)
{
    StrRef name, value;
    for (int i = 0; r->state.VarAt(i, name, value); ++i)
        if (StretchOf(name.Text(), name.Length()) < 0)
            return false;
    return r->path == ContextObject(r);
}

bool q9wMenuTemplate::Make(Writer writer, const char *url,
                           std::initializer_list<PartWriter> extraParts)
{
    // Stays false until the last step, so after a failed call Play refuses everything, whatever
    // the steps hold by then.
    made = false;
    extras.assign(extraParts.begin(), extraParts.end());
    if (extras.size() > (size_t)kExtras)
        return false;
    for (Steps *s : {&whole, &joined}) {
        s->runs.Clear();
        s->steps.clear();
    }
    for (int &forms : formsOf)
        forms = 0;
    usesParts = false;
    // Every link the writer and the extras write holds the token's mark.
    TokenMarks tokenMarks;
    ClientApi api;
    MarkHead head(url);
    StrRef none("");
    q9wRequest r(&api, &head, 0, -1, none, none, 0, 0, none, none, none, none, 0, nullptr, 0,
                 nullptr);
    // Must be set before the writer runs: the scan below reads what it wrote from r.captured.
    r.capture = 1;
    writer(&r);

    StrBuf raw[kParts];
    action = r.action;
    context = r.ContextAction();
    queryNames.clear();
    StrRef name, value;
    for (int i = 0; r.query.VarAt(i, name, value); ++i)
        if (!(name == "ac") && !(name == "path"))
            queryNames.emplace_back(name);
    q9wStateLinks links(&r);
    // The marked request goes through the checks that Play makes, so an address they would refuse
    // gives no template. The count is tested first because QueryHolds stores value q at kQuery0 +
    // q, and a third value would land in the token's place.
    if (queryNames.size() > (size_t)kQueries || !QueryHolds(&r, raw) || !RawParts(&r, links, raw))
        return false;
    // Each part as it stands in each form.
    StrBuf marks[kParts][kForms];
    for (int part = 0; part < kToken; ++part)
        for (int form = 0; form < kForms; ++form)
            Escape(marks[part][form], raw[part], part, form, r.unicode);
    StrBuf tokenMark(kTokenMark);
    // Extras come already escaped, so one form is enough for them.
    for (size_t i = 0; i < extras.size(); ++i)
        extras[i](&r, links, marks[kExtra + i][kAttribute]);

    // The bytes a mark can open with: the others are passed at once.
    bool opens[256] = {};
    opens[(unsigned char)kTokenMark[0]] = true;
    for (const auto &forms : marks)
        for (const StrBuf &mark : forms)
            if (mark.Length())
                opens[(unsigned char)mark.Text()[0]] = true;
    const StrBuf &text = r.captured;
    int last = 0, previous = kParts, previousForm = kAttribute, stateForm = kAttribute;
    for (int at = 0; at < text.Length();) {
        if (!opens[(unsigned char)text.Text()[at]]) {
            ++at;
            continue;
        }
        int part = kParts, form = kAttribute, length = 0;
        // Extras are tried first because their text can hold other marks, which would otherwise be
        // cut out as separate holes.
        for (int p = kExtra; p < kExtra + (int)extras.size() && part == kParts; ++p)
            if (Matches(text, at, marks[p][kAttribute]))
                part = p;
        // Where both forms give the same bytes, kAttribute is taken. The first stretch contains
        // the path's marks too, but it starts before them and is passed over whole.
        for (int p = kState0; p <= kState2 && part == kParts; ++p)
            for (int f = kAttribute; f <= kMenuUrl && part == kParts; ++f)
                if (Matches(text, at, marks[p][f])) {
                    part = p;
                    form = f;
                }
        for (int p = kQuery0; p < kQuery0 + (int)queryNames.size() && part == kParts; ++p)
            if (Matches(text, at, marks[p][kAttribute]))
                part = p;
        if (part == kParts && Matches(text, at, tokenMark))
            part = kToken;
        else if (part == kParts && Matches(text, at, marks[kFolder][kAttribute]))
            part = kFolder;
        else if (part == kParts && Matches(text, at, marks[kLeaf][kAttribute]))
            part = kLeaf;
        if (part == kParts) {
            ++at;
            continue;
        }
        // Taken before the form is changed below: folder, leaf and query marks were matched in
        // kAttribute, so that is the length to skip.
        length = part == kToken ? tokenMark.Length() : marks[part][form].Length();
        if (part == kFolder || part == kLeaf) {
            // A path after its link's state block takes the block's form.
            bool inLink = (previous == kToken && at - last == 1 && text.Text()[last] == '@') ||
                          (previous == kFolder && at == last);
            // In "q9ht@//q9hd/q9hl" one "@" lies between the token and the folder, so the folder
            // takes the block's form, and the leaf, starting where the folder ended, takes it too.
            form = inLink ? stateForm : kAttribute;
        }
        if (part == kQuery0 || part == kQuery1) {
            // A query value takes the form of the link's path or query
            // before it.
            bool afterPath = previous == kFolder || previous == kLeaf || previous == kQuery0 ||
                             previous == kQuery1;
            form = afterPath && previousForm == kMenuUrl ? kMenuUrl : kAttribute;
        }
        if (part == kState0)
            stateForm = form;
        // Lets the form pass along a link: after a path in kMenuUrl the first query value takes
        // kMenuUrl, and the second takes it from the first.
        previousForm = form;
        whole.Add(text.Text() + last, at - last, part, form);
        // One bit for each form: 1 for kAttribute, 2 for kMenuUrl, 3 when the part stands in both.
        // Play escapes a part just for the forms set here.
        if (part < kToken)
            formsOf[part] |= 1 << form;
        at += length;
        last = at;
        previous = part;
    }
    // The closing step has no hole. Join relies on it to write out the last run it has gathered.
    whole.Add(text.Text() + last, text.Length() - last, kParts, 0);
    // A mark left in a run stood in a form the template does not know.
    if (strstr(whole.runs.Text(), kMark))
        return false;
    for (int part = 0; part < kToken; ++part)
        usesParts = usesParts || formsOf[part];
    Join();
    made = true;
    return true;
}

void q9wMenuTemplate::Join()
{
    // The run before a hole that is left out goes on into the next one.
    StrBuf run;
    const std::vector<Step> &s = whole.steps;
    for (size_t i = 0; i < s.size(); ++i) {
        run.Append(whole.runs.Text() + s[i].start, s[i].length);
        int part = s[i].part, form = s[i].form;
        // Skipping before run is cleared is what joins the text: "A" state1, "B" state2, "C" token
        // becomes the single step "ABC" token.
        if (part == kState1 || part == kState2)
            continue;
        // Merged when no bytes lie between the two and their forms agree. The leaf's own run is
        // empty, so passing over its step loses nothing.
        if (part == kFolder && i + 1 < s.size() && s[i + 1].part == kLeaf && !s[i + 1].length &&
            s[i + 1].form == form) {
            part = kFile;
            ++i;
        }
        joined.Add(run.Text(), run.Length(), part, form);
        if (part == kFile)
            formsOf[kFile] |= 1 << form;
        run.Clear();
    }
}

bool q9wMenuTemplate::Play(q9wRequest *r, const q9wStateLinks &links, StrBuf &out) const
{
    if (!made || r->ContextAction() != context)
        return false;
    StrBuf(&raw)[kParts] = scratch.raw;
    StrBuf(&texts)[kParts][kForms] = scratch.texts;
    // RawParts appends to the state stretches, so text left from the last request would run into
    // this one's.
    for (int part = 0; part < kParts; ++part) {
        raw[part].Reset();
        for (StrBuf &text : texts[part])
            text.Reset();
    }
    // The query is checked first in either case, as this also compares the action and fills in the
    // query values.
    if (!QueryHolds(r, raw) || (usesParts ? !RawParts(r, links, raw) : !StateTaken(r)))
        return false;
    // A template that uses no parts leaves these empty and so plays joined as well.
    bool join = !raw[kState1].Length() && !raw[kState2].Length();
    for (size_t i = 0; i < extras.size(); ++i)
        extras[i](r, links, texts[kExtra + i][kAttribute]);
    // kFile has no raw text of its own and is put together below. The second and third stretches
    // are passed over when joined is played, as it has no holes for them.
    for (int part = 0; part < kToken; ++part)
        for (int form = 0; form < kForms && part != kFile; ++form)
            if ((formsOf[part] & (1 << form)) && (!join || (part != kState1 && part != kState2)))
                Escape(texts[part][form], raw[part], part, form, r->unicode);
    // The folder and leaf are already escaped in this form, because Join sets a bit for kFile only
    // where both stood in it.
    for (int form = 0; form < kForms; ++form)
        if (formsOf[kFile] & (1 << form))
            texts[kFile][form] << texts[kFolder][form] << texts[kLeaf][form];
    Write(out, join ? joined : whole, texts);
    return true;
}

void q9wMenuTemplate::Write(StrBuf &out, const Steps &s, const StrBuf (*texts)[kForms])
{
    // Adds up the size so that room is reserved once: 100 bytes of runs, one token and a 20-byte
    // folder ask for 128.
    int room = s.runs.Length();
    for (const Step &step : s.steps)
        room += step.part == kToken ? 8 : step.part != kParts ? texts[step.part][step.form].Length() : 0;
    out.Reserve(out.Length() + room);
    const char *runs = s.runs.Text();
    for (const Step &step : s.steps) {
        if (step.length)
            out.Append(runs + step.start, step.length);
        // Made anew at each hole, which is why the token has no entry in texts.
        if (step.part == kToken)
            q9wURL::AppendCacheToken(out);
        else if (step.part != kParts)
            out.Append(texts[step.part][step.form]);
    }
}
