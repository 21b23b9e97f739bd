// A scratch folder tree under /tmp for the workspace listings, readable
// by the unprivileged user q9web runs as; removed at the end.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

class ScratchTree {
  public:
    ScratchTree() = default;
    ScratchTree(const ScratchTree &) = delete;
    ScratchTree &operator=(const ScratchTree &) = delete;
    ~ScratchTree()
    {
        if (!top.empty())
            nftw(top.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    // The folders (in order, relative to the top) and the files with
    // their text; false when the tree could not be made.
    bool Make(const std::vector<std::string> &folders,
              const std::vector<std::pair<std::string, std::string>> &files)
    {
        char pattern[] = "/tmp/q9w-ws-XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            return false;
        top = made;
        bool ok = chmod(top.c_str(), 0755) == 0;
        for (const std::string &folder : folders)
            ok = ok && mkdir((top + "/" + folder).c_str(), 0755) == 0;
        for (const auto &file : files) {
            std::ofstream out(top + "/" + file.first);
            out << file.second;
            ok = ok && out.good();
        }
        return ok;
    }

    std::string top;

  private:
    static int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
    {
        return remove(path);
    }
};
