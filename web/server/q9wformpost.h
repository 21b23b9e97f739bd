// The parser of posted forms: a body in the URL-encoded form that
// browsers post ("name=value&name=value", "+" for a blank, "%XX" for a
// byte) becomes name and value pairs.
//
// Fields that the form's spec knows as multi-line lists (types wlist and
// llist, names compared without regard to case) arrive as one value whose
// lines are split at "%0A" (upper-case A): each line is stored under the
// name followed by its index (View0, View1, ...), the way a spec keeps a
// list. The index restarts at 0 whenever another list field begins.
// Every "Options" field is gathered into one value, each preceded by a
// blank. Names are stored as written; values are decoded (a decoded
// carriage return is dropped; a malformed escape and "%00" stay as text).
// A pair without a name is left out.
#pragma once

class Spec;
class StrDict;

// Parses body (up to its NUL) into target, which is not cleared; spec
// may be null (no list fields).
void ParseFormBody(const char *body, const Spec *spec, StrDict *target);
