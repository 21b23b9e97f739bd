/*
 * Runs the text dialogue for a resolve whose choices and wording come from the server as messages,
 * and turns the user's answer into a merge choice. Prompt first formats the option words and takes
 * the recommended result as the default, then describes the options, asks and matches the answer
 * until one decides. Describe and Prompt both test whether an option's action message is present,
 * so an option that isn't described can't be chosen.
 */
#include "client/clientresolveaction.h"

#include "client/q9tag.h"

namespace {

constexpr uint32_t C(int sev, int args, int generic, int area, int sub)
{
    return ErrorId::Code(sev, args, generic, area, sub);
}

const ErrorId GaveUp = {C(E_FAILED, 1, 34, 8, 55),
                        "Resolve given up after %count% prompts without a usable answer."};

// The dialogue ends without a decision after this many answers that
// name no option, or this many prompts in all.
const int kMaxUnusable = 10;
const int kMaxPrompts = 100;

} // namespace

const char *const ClientResolveAction::varNames[kMessages] = {
    Q9Tag::v_rActionMerge, Q9Tag::v_rActionYours, Q9Tag::v_rActionTheirs, Q9Tag::v_rPromptMerge,
    Q9Tag::v_rPromptYours, Q9Tag::v_rPromptTheirs, Q9Tag::v_rOptMerge,    Q9Tag::v_rOptYours,
    Q9Tag::v_rOptTheirs,   Q9Tag::v_rOptHelp,      Q9Tag::v_rOptSkip,     Q9Tag::v_rOptAuto,
    Q9Tag::v_rActionType,  Q9Tag::v_rPromptType,   Q9Tag::v_rUserHelp,    Q9Tag::v_rUserPrompt,
    Q9Tag::v_rUserError,
};

// A message that was not sent leaves out empty, which Prompt relies on to tell that an option has
// no word.
void ClientResolveAction::Text(int which, StrBuf &out) const
{
    out.Clear();
    if (Has(which))
        messages[which].Fmt(&out);
}

// Mode 1 lets only a plain theirs or yours through, so a recommended CMS_MERGED becomes CMS_SKIP.
// Mode 2 never skips: CMS_SKIP becomes CMS_MERGED.
MergeChoice ClientResolveAction::GetResult(int mode) const
{
    switch (mode) {
    case 0:
        return autoResult;
    case 1:
        return autoResult == CMS_THEIRS || autoResult == CMS_YOURS ? autoResult : CMS_SKIP;
    case 2:
        return autoResult == CMS_SKIP ? CMS_MERGED : autoResult;
    default:
        return CMS_SKIP;
    }
}

// A copy of a message with its next argument bound, to the user.
void ClientResolveAction::Say(int which, const StrPtr &arg)
{
    // The stored message must stay unbound, because the dialogue loop sends it again with a fresh
    // argument on later rounds.
    Error copy = messages[which];
    copy << arg;
    user->Message(&copy);
}

// The resolve type and each option the server described.
void ClientResolveAction::Describe(const StrPtr &typeText)
{
    if (Has(PromptType))
        Say(PromptType, typeText);
    const int options[][2] = {
        {ActionTheirs, PromptTheirs}, {ActionYours, PromptYours}, {ActionMerge, PromptMerge}};
    for (const auto &o : options) {
        if (!Has(o[0]))
            continue;
        StrBuf action;
        Text(o[0], action);
        Say(o[1], action);
    }
}

MergeChoice ClientResolveAction::Prompt(int preview, Error *e)
{
    StrBuf autoWord, skipWord, helpWord, theirsWord, yoursWord, mergeWord, typeText;
    Text(OptAuto, autoWord);
    Text(OptSkip, skipWord);
    Text(OptHelp, helpWord);
    Text(OptTheirs, theirsWord);
    Text(OptYours, yoursWord);
    Text(OptMerge, mergeWord);
    Text(ActionType, typeText);
    MergeChoice result = GetResult(0);
    const StrBuf &def = result == CMS_THEIRS  ? theirsWord
                        : result == CMS_YOURS ? yoursWord
                        : result == CMS_MERGED ? mergeWord
                                               : skipWord;
    // A word the server did not send names no option.
    auto is = [](const StrBuf &answer, const StrBuf &word) {
        return word.Length() && answer == word;
    };

    int unusable = 0;
    for (int prompts = 0;; ++prompts) {
        // Help requests count as prompts but not as unusable answers: ten wrong words and three
        // helps give up with a count of 13.
        if (unusable >= kMaxUnusable || prompts >= kMaxPrompts) {
            e->Set(GaveUp) << prompts;
            return CMS_QUIT;
        }
        Describe(typeText);
        if (preview)
            return CMS_SKIP;
        Error question = messages[UserPrompt];
        question << def;
        StrBuf text, answer;
        question.Fmt(&text);
        user->Prompt(text, answer, 0, e);
        if (e->Test())
            return CMS_QUIT;
        // An empty answer takes the default. If that word is empty too, the answer matches nothing
        // and counts as unusable.
        if (!answer.Length())
            answer.Set(def);

        if (is(answer, skipWord))
            return CMS_SKIP;
        // With nothing recommended, the auto word decides nothing here and falls through to the
        // later tests.
        if (is(answer, autoWord) && result != CMS_SKIP)
            return result;
        if (is(answer, theirsWord) && Has(ActionTheirs))
            return CMS_THEIRS;
        if (is(answer, yoursWord) && Has(ActionYours))
            return CMS_YOURS;
        if (is(answer, mergeWord) && Has(ActionMerge))
            return CMS_MERGED;
        // A plain "h" works even without a help word, but is tested last so that an option using
        // that letter wins.
        if (is(answer, helpWord) || answer == "h") {
            Say(UserHelp, typeText);
            continue;
        }
        ++unusable;
        Say(UserError, answer);
    }
}
