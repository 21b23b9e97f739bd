// q9wThumbnailView: a single preview image. Action 170 asks the server
// for the "thumb" attribute of a file revision ("fstat -Oae -A thumb")
// and sends its bytes; action 171 sends the image carried in the URL
// itself (base64 text in place of the object path). Both send only a
// PNG (by its signature), as image/png with nosniff.
#pragma once

#include "web/browse/q9wmimecontentview.h"
#include "web/framework/q9wview.h"

class q9wThumbnailView : public q9wView {
  public:
    explicit q9wThumbnailView(q9wRequest *request);
    void Display() override;

  private:
    void FromServer();
    void FromUrl();
};

class q9wThumbnailPane : public q9wMimeContentPane {
  public:
    q9wThumbnailPane(q9wView *view, q9wRequest *request);
    ~q9wThumbnailPane() override;

    void StatRecord(StrBufDict *record) override;
    void BinaryOutput(const char *data, int length) override;
    // The command's info lines and text are no image: nothing goes out.
    void InfoLine(const char *text, int level) override;
    void OutputText(const char *data, int length) override;

    // 1 when data begins with the PNG signature.
    static int IsPng(const char *data, int length);
};
