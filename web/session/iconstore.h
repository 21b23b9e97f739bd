// IconStore: the built-in images of the pages and the site icon.
//
// Every page refers to its small images (file-state marks, toolbar
// buttons, tab and menu arrows, the logos, spacer pixels) by name with
// action 20, and q9wIconView serves them from here. Each image is a whole
// GIF89a file; the site icon ("favicon.ico") is a Windows icon file of
// three 16x16 images. The bytes are drawn by scripts/gen-icons.py, which
// writes generated/iconimages.cpp (the table, in lookup order) and the
// files under web/session/icons/.
#pragma once

#include "support/strbuf.h"

struct IconImage {
    const char *name;
    const unsigned char *bytes;
    int length;
};

class IconStore {
  public:
    // The image whose name is exactly name (whole, case-sensitive), in
    // table order; null when none is.
    static const IconImage *Find(const StrPtr &name);
    // The single transparent pixel every unknown name gets.
    static const IconImage &Blank();

    static const IconImage images[];
    static const int count;
    static const IconImage siteIcon;
};
