// q9wIconView (action 20): one built-in image, the site icon, or a local
// image, as a whole HTTP answer of its own (no page frame, no server
// command).
//
// The image is named by the last component of the object path:
//   - a built-in name (IconStore, exact and case-sensitive): image/gif,
//     with "Cache-Control: max-age=86400" unless the request line spoke
//     HTTP/1.0;
//   - "favicon.ico": the site icon as image/vnd.microsoft.icon;
//   - a name with a '.': a file of the local image folder (the setting
//     Q9WEBIMAGES), served only by a plain file name (one component, not
//     beginning with '.') of a regular file, never a symbolic link, and
//     only when its bytes are a PNG, JPEG or GIF image, with that type;
//   - anything else, and every local name that does not qualify: the
//     transparent blankIcon pixel.
// Every answer has a status line, a content type and a length.
#pragma once

#include "support/strbuf.h"
#include "web/framework/q9wview.h"

class q9wIconView : public q9wView {
  public:
    explicit q9wIconView(q9wRequest *request) : q9wView(request) {}
    ~q9wIconView() override;

    void Display() override;

    // Answers with the built-in site icon (for whoever serves
    // "/favicon.ico" and finds no other).
    static void WriteSiteIcon(q9wRequest *request);
    // The image type of the bytes (image/png, image/jpeg, image/gif), or
    // null when they are none of these.
    static const char *ImageType(const StrPtr &bytes);
    // A name that may stand for a file of the image folder: one path
    // component, no '/' or '\\', no NUL, not beginning with '.'.
    static bool PlainFileName(const StrPtr &name);

  private:
    // The local image's bytes and type; false when it may not be served.
    bool ReadLocalImage(StrBuf &bytes, const char *&type);
    void Answer(const char *type, const unsigned char *bytes, int length, int cache);
};
