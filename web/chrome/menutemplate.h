// q9wMenuTemplate: a part of the menu bar made once per process, before
// the first connection, by its own writer, and then played back for each
// request whose settings are the ones it was made for.
//
// The writer runs once on a request made from an address whose state,
// path, query values and cache tokens are marks. What it writes is kept
// as runs of bytes and holes where the marks stood: the request's state
// arguments (three stretches of them, by where they stand among the
// arguments that the bar's links change), the folder and the leaf of its
// path, the values of its query, the cache token, and texts the caller
// makes whole; each hole in the escaped form it stood in. A request's own
// parts are made once for each form they are written in; playing back is
// one append for each run and each hole, and a fresh token for each link.
//
// The state's stretches: the arguments before "ra" (its first one opens
// the block, so it must not be empty), those from "po" to "pat", and
// those after "thv". Play refuses a request of another action, whose
// state holds another argument, whose query holds other arguments or is
// not written as the link builders write it, whose context (a file, or a
// folder) is another, or whose path does not split into the folder and
// the leaf its links write (a folder's leaf is empty); the caller checks
// the rest of the settings.
//
//     q9wMenuTemplate buttons;
//     buttons.Make(WriteButtonsOf, "/@md=d&cdf=...@...?ac=...");   // once
//     if (!buttons.Play(request, links, out)) WriteButtonsOf(request);
#pragma once

#include <initializer_list>
#include <vector>

#include "support/strbuf.h"
#include "support/strdict.h"

class q9wRequest;
class q9wStateLinks;

class q9wMenuTemplate {
  public:
    // Writes the part for request into the request's output.
    using Writer = void (*)(q9wRequest *request);
    // out += a text of the request that the writer writes whole, escaped
    // for its place (a link made from the state, an object in a script).
    using PartWriter = void (*)(q9wRequest *request, const q9wStateLinks &links, StrBuf &out);

    q9wMenuTemplate() = default;
    q9wMenuTemplate(const q9wMenuTemplate &) = delete;
    q9wMenuTemplate &operator=(const q9wMenuTemplate &) = delete;

    // Runs writer on the request of the address url (a state block
    // holding "md", "cdf" with the path of a file or "cd" with the path
    // of a folder, "pat" and "jf", each with its mark as the value, that
    // path ("//q9hd/q9hl", or "//q9hu/q9hd/"), and up to two query
    // arguments with marks) and keeps what it
    // wrote as the template; false, with no template, when a mark stands
    // in a form the template does not know.
    // extras: the texts that stand whole in the part, each a hole of its
    // own (found before the others, at most kExtras).
    bool Make(Writer writer, const char *url, std::initializer_list<PartWriter> extras = {});
    bool Made() const { return made; }

    // The actions of the pages the bar's templates are made for (the
    // history and the diff of two revisions of a file, and the folder
    // page), the address each is made from and the help topic its bar
    // names; -1 and null for another action.
    static const int kUsualActions = 3;
    static int UsualSlot(int action);
    static int UsualAction(int slot);
    static const char *UsualUrl(int slot);
    static const char *UsualTopic(int slot);

    // out += the part for request, whose state links are links: true when
    // the template holds for its state and path (and the request's
    // context, a file or a folder, is the one it was made in), else false
    // with nothing written.
    bool Play(q9wRequest *request, const q9wStateLinks &links, StrBuf &out) const;

    // The parts a hole stands for, and the forms it is written in.
    // kFile is the folder and the leaf where one follows the other;
    // kQuery0 and kQuery1 the values of the query's arguments beside
    // "ac"; kExtra the first of the texts written whole.
    enum Part { kState0, kState1, kState2, kFolder, kLeaf, kFile, kQuery0, kQuery1, kToken, kExtra };
    static const int kQueries = 2;
    static const int kExtras = 4;
    static const int kParts = kExtra + kExtras;
    enum Form { kAttribute, kMenuUrl, kForms };

  private:
    // A run of bytes, then the hole of part in form (none when part is
    // kParts).
    struct Step {
        int start, length;
        int part, form;
    };
    // The raw texts of a request's parts (the token left out): false when
    // the template does not hold for it.
    bool RawParts(q9wRequest *request, const q9wStateLinks &links, StrBuf *raw) const;
    // For a template without those parts: the request's state holds only
    // the arguments a template takes, and its path is its object's.
    static bool StateTaken(q9wRequest *request);
    // The object of the request's context: its file, or its folder.
    static const StrBuf &ContextObject(q9wRequest *request);
    // A query value goes into its form as it stands, a path's part
    // path-escaped first.
    void Escape(StrBuf &out, const StrPtr &raw, int part, int form, int keepHigh) const;
    // The request runs the action the template was made for, with the
    // same arguments in its query as the link builders write it; their
    // values go into raw.
    bool QueryHolds(q9wRequest *request, StrBuf *raw) const;

    // The steps, and the same for a state without arguments in the
    // second and third stretches: their holes left out, the runs around
    // them joined, and a folder followed by its leaf one hole.
    struct Steps {
        StrBuf runs;
        std::vector<Step> steps;
        void Add(const char *run, int length, int part, int form);
    };
    // Plays back steps with the texts of the parts.
    static void Write(StrBuf &out, const Steps &steps, const StrBuf (*texts)[kForms]);
    // Makes joined from whole.
    void Join();

    Steps whole, joined;
    std::vector<PartWriter> extras;
    int action = 0, context = 0;
    std::vector<StrBuf> queryNames;
    // The forms each part is written in (a bit for each).
    int formsOf[kParts] = {};
    bool usesParts = false;
    bool made = false;

    // The texts a request's parts are made in, kept from request to
    // request so that no room is made again (emptied with their ends
    // marked: the escapers read up to the end mark).
    struct Scratch {
        StrBuf raw[kParts], texts[kParts][kForms];
        // A path part before its escape; the state link and the folder
        // and leaf of the path; the query's arguments and the query as
        // the links write it.
        StrBuf path, link, folder, leaf, query;
        StrBufDict args;
    };
    mutable Scratch scratch;
};
