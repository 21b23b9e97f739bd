/*
 * Writes each document to a temporary file of its own, runs one xmllint over them all and reads
 * its messages into the report. Success takes an exit status of 0 and an empty report. The files
 * are removed after success and kept after a failure, when the report names each by its number.
 */
#include "xmlcheck.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes text to a new temporary file; returns its path, or "" on failure.
std::string WriteTemp(const std::string &text)
{
    char path[] = "/tmp/q9xmlcheck-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "";
    size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from done.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    close(fd);
    return done == text.size() ? path : "";
}

} // namespace

int XmlWellFormed(const std::vector<std::string> &documents, std::string *report)
{
    std::vector<std::string> paths;
    std::string command = "xmllint --noout";
    int ok = 1;
    for (const std::string &doc : documents) {
        std::string path = WriteTemp(doc);
        if (path.empty()) {
            *report = "cannot write a temporary file";
            ok = 0;
            break;
        }
        paths.push_back(path);
        command += " " + path;
    }
    if (ok) {
        // popen reads standard output alone; this brings in the messages on standard error.
        command += " 2>&1";
        FILE *out = popen(command.c_str(), "r");
        if (!out) {
            *report = "cannot run xmllint";
            ok = 0;
        } else {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof(buf), out)) > 0)
                report->append(buf, n);
            int status = pclose(out);
            // Any text fails the check, even what the caller left in report.
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && report->empty();
            for (size_t i = 0; !ok && i < paths.size(); ++i)
                *report += "\ndocument " + std::to_string(i) + " is " + paths[i];
        }
    }
    for (const std::string &p : paths)
        if (ok)
            unlink(p.c_str());
    return ok;
}
