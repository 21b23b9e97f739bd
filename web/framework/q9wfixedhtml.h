// q9wFixedHtml: a piece of a page that no request changes, written once
// per process by its writer and then only copied.
//
// Pieces live in static objects. A server writes every piece (PrepareAll)
// before its first connection, so that the processes of its connections
// find them written and share their memory instead of writing them again
// for every request; a piece that was not written yet is written on its
// first use.
//
//     void WriteSpacer(q9wHtml &h) { h.TableEnd().TdEnd().TrEnd(); ... }
//     q9wFixedHtml spacer(WriteSpacer);
//     ...
//     request->WriteOrCapture(spacer.Text());
#pragma once

#include "web/framework/q9whtml.h"

class q9wFixedHtml {
  public:
    using Writer = void (*)(q9wHtml &out);

    explicit q9wFixedHtml(Writer writer);
    q9wFixedHtml(const q9wFixedHtml &) = delete;
    q9wFixedHtml &operator=(const q9wFixedHtml &) = delete;

    // The piece, written on the first call.
    const StrBuf &Text();

    // Writes every piece of the program that is not written yet.
    static void PrepareAll();

  private:
    Writer writer;
    q9wHtml text;
    bool written = false;
    q9wFixedHtml *next;
    static q9wFixedHtml *first;
};
