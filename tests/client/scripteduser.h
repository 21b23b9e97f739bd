// A ClientUser for the resolve tests: it answers prompts from a script
// and writes down the questions, the help, the diffs, the edits and the
// external merges it is asked for.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/clienttest.h"

namespace clienttest {

const ErrorId NoMoreAnswers = {ErrorId::Code(E_FAILED, 0, 0, 0, 0), "no more answers"};

// Answers prompts from the script; a prompt after the last answer fails.
class ScriptedUser : public RecordingUser {
  public:
    std::deque<std::string> answers;
    std::vector<std::string> prompts;
    std::function<void(FileSys *)> onEdit;
    std::vector<std::pair<const FileSys *, const FileSys *>> diffs;
    std::vector<std::string> diffFlags;
    std::vector<const FileSys *> edits;
    std::vector<std::vector<const FileSys *>> merges;
    int helps = 0;
    std::string firstHelpLine;

    void Prompt(const StrPtr &msg, StrBuf &rsp, int, Error *e) override
    {
        prompts.push_back(S(msg));
        if (answers.empty()) {
            e->Set(NoMoreAnswers);
            return;
        }
        rsp.Set(answers.front().c_str());
        answers.pop_front();
    }
    int HelpStatus(const char *const *lines) override
    {
        ++helps;
        firstHelpLine = lines[0];
        return 0;
    }
    void Diff(FileSys *f1, FileSys *f2, int, char *flags, Error *) override
    {
        diffs.push_back({f1, f2});
        diffFlags.push_back(flags ? flags : "");
    }
    void Edit(FileSys *f, Error *) override
    {
        edits.push_back(f);
        if (onEdit)
            onEdit(f);
    }
    void Merge(FileSys *base, FileSys *theirs, FileSys *yours, FileSys *result, Error *) override
    {
        merges.push_back({base, theirs, yours, result});
    }
    bool Told(const std::string &text) const
    {
        for (auto &e : events)
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace clienttest
