"""Spec forms of the model depot: the definitions of the editable objects
(their "specdef" strings), form text written from values and form text
read back (with the same tokenizer as the client library's form reader).
"""

# Field types and options of a definition, by position.
TYPES = ["word", "wlist", "select", "line", "llist", "date", "text", "bulk"]
OPTS = ["optional", "default", "required", "once", "always", "key"]
FMTS = ["normal", "L", "R", "I"]
LIST_TYPES = ("wlist", "llist")
WORD_TYPES = ("word", "wlist", "select")
TEXT_TYPES = ("text", "bulk")


def split_words(text):
    """The words of a value of a word field: blank-separated, a word that
    starts with a double quote runs to the next one (the quotes dropped);
    ten words at most."""
    words = []
    i, n = 0, len(text)
    while i < n and len(words) < 10:
        while i < n and text[i] in " \t\n\v\f\r":
            i += 1
        if i >= n:
            break
        if text[i] == '"':
            end = text.find('"', i + 1)
            end = n if end < 0 else end
            words.append(text[i + 1 : end])
            i = end + 1
        else:
            start = i
            while i < n and text[i] not in " \t\n\v\f\r":
                i += 1
            words.append(text[start:i])
    return words


def quote_word(word):
    """A word as a form writes it: in double quotes when it is empty or
    holds white space or "#", which would otherwise part it or start a
    comment."""
    if word and not any(c in word for c in " \t\n\v\f\r#"):
        return word
    return '"%s"' % word


def word_line(words):
    """The words of one value of a word list, each quoted as it needs."""
    return " ".join(quote_word(w) for w in words)


class SpecError(Exception):
    """messages: list of (message name, args dict)."""

    def __init__(self, messages):
        super().__init__(messages[0][0])
        self.messages = messages


class Field:
    def __init__(self, tag, code, ftype="word", opt="optional", fmt="normal", words=1,
                 length=0, values="", presets="", seq=0):
        self.tag = tag
        self.code = code
        self.type = ftype
        self.opt = opt
        self.fmt = fmt
        self.words = words
        self.length = length
        self.values = values
        self.presets = presets
        self.seq = seq

    def encode(self, position):
        out = [self.tag]
        if self.code != position:
            out.append("code:%d" % self.code)
        if self.type != "word":
            out.append("type:" + self.type)
        if self.opt not in ("optional", "key"):
            out.append("opt:" + self.opt)
        if self.fmt != "normal":
            out.append("fmt:" + self.fmt)
        if self.type in ("word", "wlist", "select") and self.words != 1:
            out.append("words:%d" % self.words)
        if self.opt in ("required", "key"):
            out.append("rq")
        if self.opt in ("once", "always", "key"):
            out.append("ro")
        if self.seq:
            out.append("seq:%d" % self.seq)
        if self.length:
            out.append("len:%d" % self.length)
        if self.presets:
            out.append("pre:" + self.presets)
        if self.values:
            out.append("val:" + self.values)
        return ";".join(out) + ";;"

    def checked(self, value, line):
        """A value read from a form as the server keeps it: a select value
        in the letter case of its alternative, the words of an option line
        one per group (the group's first alternative where none is given);
        SpecError when the value does not fit the field."""
        if self.type == "select" and self.values:
            match = [a for a in self.values.split("/") if a.lower() == value.lower()]
            if not match:
                self._refuse("FieldBadVal", line, text=self.values)
            value = match[0]
        elif self.type == "line" and self.values:
            value = self._option_words(value, line)
        if self.type in WORD_TYPES and len(split_words(value)) != self.words:
            self._refuse("FieldWords", line)
        return value

    def _option_words(self, value, line):
        groups = [g.split("/") for g in self.values.split()]
        chosen = [None] * len(groups)
        for word in value.split():
            for i, alts in enumerate(groups):
                match = [a for a in alts if a.lower() == word.lower()]
                if match:
                    chosen[i] = match[0]
                    break
            else:
                self._refuse("FieldBadVal", line, text=self.values)
        return " ".join(c or alts[0] for c, alts in zip(chosen, groups))

    def _refuse(self, name, line, **args):
        raise SpecError([(name, dict(field=self.tag, **args)), ("LineNo", {"line": str(line)})])


class Spec:
    def __init__(self, fields, comment=""):
        self.fields = fields
        self.comment = comment

    def encode(self):
        return "".join(f.encode(i) for i, f in enumerate(self.fields))

    def find(self, tag):
        for f in self.fields:
            if f.tag.lower() == tag.lower():
                return f
        return None

    def format(self, values):
        """Form text of values: a dict of tag -> text (list fields: list
        of texts)."""
        out = self.comment
        for f in self.fields:
            v = values.get(f.tag)
            if v is None or v == [] or (v == "" and f.type not in TEXT_TYPES):
                if f.opt != "default":
                    continue
            if out:
                out += "\n"
            if f.type in LIST_TYPES:
                out += f.tag + ":\n"
                for item in v or []:
                    out += "\t" + item + "\n"
            elif f.type in TEXT_TYPES:
                out += f.tag + ":\n"
                if v:
                    lines = v.split("\n")
                    if lines and lines[-1] == "":
                        lines.pop()
                    for line in lines:
                        out += "\t" + line + "\n"
            else:
                out += f.tag + ":"
                if v:
                    out += "\t" + v
                out += "\n"
        return out

    def parse(self, text, validate=True):
        """Values (tag -> text, or list for list fields) of form text;
        SpecError names the fault with its line."""
        values = {}
        counts = {}
        lex = Lexer(text)
        while True:
            kind, tag = lex.token(False)
            if kind != 1:
                break
            f = self.find(tag)
            if f is None:
                raise SpecError([("FieldUnknown", {"field": tag}), ("LineNo", {"line": str(lex.line)})])
            if f.type in LIST_TYPES:
                values.setdefault(f.tag, [])
            while True:
                kind, value = lex.token(f.type in TEXT_TYPES)
                if kind == 2:
                    n = counts.get(f.tag, 0)
                    if n and f.type not in LIST_TYPES:
                        raise SpecError([("Field2Many", {"field": f.tag}),
                                         ("LineNo", {"line": str(lex.line)})])
                    if validate:
                        value = f.checked(value, lex.line)
                    if f.type in LIST_TYPES:
                        values.setdefault(f.tag, []).append(value)
                    else:
                        values[f.tag] = value
                    counts[f.tag] = n + 1
                    if f.type in TEXT_TYPES:
                        break
                    continue
                break
            if kind == 0:
                break
        if lex.error:
            name, arg = lex.error
            raise SpecError([(name, {"value": arg}), ("LineNo", {"line": str(lex.line)})])
        if validate:
            for f in self.fields:
                if f.opt in ("required", "key") and not counts.get(f.tag):
                    raise SpecError([("FieldMissing", {"field": f.tag})])
        return values


# ---------------------------------------------------------------------------
# The form lexer: the state table of the client library's form reader.

SP, NL, COLON, HASH, QUOTE, OTHER, EOS = range(7)
(START, TAG, tTAGV, tVAL, tLOOK, tIND, QUOTE_S, QUOTE2, bTAGV, bVAL, bLOOK, bIND) = range(12)

_TABLE = {
    START: [(START, 1), (START, 1), (START, 5), (START, 3), (TAG, 10), (TAG, 10), (START, 0)],
    TAG: [(START, 5), (START, 5), (tTAGV, 11), (START, 5), (TAG, 1), (TAG, 1), (START, 5)],
    tTAGV: [(tTAGV, 1), (tLOOK, 1), (tVAL, 10), (tTAGV, 3), (QUOTE_S, 10), (tVAL, 10), (START, 5)],
    tVAL: [(tVAL, 2), (tLOOK, 12), (tVAL, 1), (tLOOK, 12), (QUOTE_S, 1), (tVAL, 1), (tLOOK, 12)],
    tLOOK: [(tIND, 8), (tLOOK, 7), (START, 5), (tLOOK, 3), (START, 4), (START, 4), (START, 4)],
    tIND: [(tIND, 8), (tLOOK, 7), (tVAL, 1), (tLOOK, 3), (QUOTE_S, 1), (tVAL, 1), (START, 5)],
    QUOTE_S: [(QUOTE_S, 1), (QUOTE2, 9), (QUOTE_S, 1), (QUOTE_S, 1), (tVAL, 1), (QUOTE_S, 1), (QUOTE2, 9)],
    QUOTE2: [(QUOTE2, 1), (QUOTE2, 1), (QUOTE2, 1), (QUOTE2, 1), (tVAL, 1), (QUOTE2, 1), (QUOTE_S, 6)],
    bTAGV: [(bTAGV, 1), (bLOOK, 1), (bVAL, 10), (bVAL, 10), (bVAL, 10), (bVAL, 10), (START, 5)],
    bVAL: [(bVAL, 1), (bLOOK, 13), (bVAL, 1), (bVAL, 1), (bVAL, 1), (bVAL, 1), (bLOOK, 14)],
    bLOOK: [(bIND, 8), (bLOOK, 7), (START, 5), (bLOOK, 3), (START, 4), (START, 4), (START, 4)],
    bIND: [(bIND, 1), (bLOOK, 7), (bVAL, 1), (bVAL, 1), (bVAL, 1), (bVAL, 1), (START, 5)],
}


def _class(c):
    if c is None:
        return EOS
    return {" ": SP, "\t": SP, "\r": SP, "\n": NL, ":": COLON, "#": HASH, '"': QUOTE}.get(c, OTHER)


class Lexer:
    def __init__(self, text):
        self.s = text
        self.p = 0
        self.line = 1
        self.state = START
        self.blank_lines = 0
        self.error = None

    def cur(self):
        return self.s[self.p] if self.p < len(self.s) else None

    def advance(self):
        if self.p < len(self.s):
            if self.s[self.p] == "\n":
                self.line += 1
            self.p += 1

    def token(self, text_mode):
        """(1, tag), (2, value), (3, None) end of values, (0, None) end."""
        start = end = self.p
        quote_end = None
        out = ""
        if text_mode:
            self.blank_lines = 0
        while True:
            if text_mode and self.state == tTAGV:
                self.state = bTAGV
            nxt, action = _TABLE[self.state][_class(self.cur())]
            self.state = nxt
            if action == 0:
                return 0, None
            if action == 1:
                self.advance()
                end = self.p
            elif action == 2:
                self.advance()
            elif action == 3:
                while _class(self.cur()) not in (NL, EOS):
                    self.advance()
            elif action == 4:
                return (2, out) if text_mode else (3, None)
            elif action == 5:
                self.error = ("Syntax", self.s[start:end])
                return 0, None
            elif action == 6:
                self.error = ("SpecNoEndQuote", self.s[start:quote_end])
                return 0, None
            elif action == 7:
                self.advance()
                if text_mode:
                    self.blank_lines += 1
            elif action == 8:
                self.advance()
                start = end = self.p
            elif action == 9:
                quote_end = self.p
            elif action == 10:
                start = self.p
                self.advance()
                end = self.p
            elif action == 11:
                out = self.s[start:end]
                self.advance()
                return 1, out
            elif action == 12:
                return 2, self.s[start:end]
            elif action == 13:
                self.advance()
                out += "\n" * self.blank_lines
                self.blank_lines = 0
                out += self.s[start : self.p]
            elif action == 14:
                out += "\n" * self.blank_lines
                self.blank_lines = 0
                out += self.s[start : self.p] + "\n"


# ---------------------------------------------------------------------------
# The model's forms

CLIENT_OPTION_VALUES = (
    "noallwrite/allwrite noclobber/clobber nocompress/compress unlocked/locked "
    "nomodtime/modtime normdir/rmdir"
)
SUBMIT_OPTION_VALUES = (
    "submitunchanged/submitunchanged+reopen/revertunchanged/revertunchanged+reopen/"
    "leaveunchanged/leaveunchanged+reopen"
)


def client_spec():
    return Spec([
        Field("Client", 201, "word", "key", "L", length=32),
        Field("Update", 202, "date", "always", "L", length=20),
        Field("Access", 203, "date", "always", "L", length=20),
        Field("Owner", 204, "word", "optional", "R", length=32),
        Field("Host", 205, "word", "optional", "R", length=32),
        Field("Description", 206, "text", "optional", length=128),
        Field("Root", 207, "line", "required", length=64),
        Field("AltRoots", 208, "llist", "optional", length=64),
        Field("Options", 209, "line", "optional", length=64, values=CLIENT_OPTION_VALUES),
        Field("SubmitOptions", 210, "select", "optional", "L", length=25,
              values=SUBMIT_OPTION_VALUES),
        Field("LineEnd", 211, "select", "optional", "L", length=12,
              values="local/unix/mac/win/share"),
        Field("View", 212, "wlist", "optional", words=2, length=64),
    ], "# A client workspace of the model depot.\n")


def label_spec():
    return Spec([
        Field("Label", 301, "word", "key", "L", length=32),
        Field("Update", 302, "date", "always", "L", length=20),
        Field("Access", 303, "date", "always", "L", length=20),
        Field("Owner", 304, "word", "optional", "R", length=32),
        Field("Description", 305, "text", "optional", length=128),
        Field("Options", 306, "line", "optional", length=64, values="unlocked/locked"),
        Field("Revision", 307, "word", "optional", length=32),
        Field("View", 308, "wlist", "optional", length=64),
    ], "# A label of the model depot.\n")


def branch_spec():
    return Spec([
        Field("Branch", 401, "word", "key", "L", length=32),
        Field("Update", 402, "date", "always", "L", length=20),
        Field("Access", 403, "date", "always", "L", length=20),
        Field("Owner", 404, "word", "optional", "R", length=32),
        Field("Description", 405, "text", "optional", length=128),
        Field("Options", 406, "line", "optional", length=64, values="unlocked/locked"),
        Field("View", 407, "wlist", "optional", words=2, length=64),
    ], "# A branch mapping of the model depot.\n")


def user_spec():
    return Spec([
        Field("User", 501, "word", "key", "L", length=32),
        Field("Email", 502, "word", "required", "R", length=32),
        Field("Update", 503, "date", "always", "L", length=20),
        Field("Access", 504, "date", "always", "L", length=20),
        Field("FullName", 505, "line", "required", "R", length=32),
        Field("JobView", 506, "line", "optional", length=64),
        Field("Password", 507, "word", "optional", length=32),
        Field("Reviews", 508, "wlist", "optional", length=64),
    ], "# A user of the model depot.\n")


def change_spec(jobspec_status_values):
    return Spec([
        Field("Change", 601, "word", "always", "L", length=10),
        Field("Date", 602, "date", "always", "R", length=20),
        Field("Client", 603, "word", "always", "L", length=32),
        Field("User", 604, "word", "always", "L", length=32),
        Field("Status", 605, "word", "always", "R", length=10),
        Field("Description", 606, "text", "required", length=128),
        Field("JobStatus", 607, "select", "optional", length=10, values=jobspec_status_values),
        Field("Jobs", 608, "wlist", "optional", length=32),
        Field("Files", 609, "llist", "optional", length=64),
    ], "# A changelist of the model depot.\n")


def jobspec_spec():
    return Spec([
        Field("Fields", 701, "wlist", "required", words=5, length=64),
        Field("Values", 702, "wlist", "optional", words=2, length=64),
        Field("Presets", 703, "wlist", "optional", words=2, length=64),
        Field("Comments", 704, "text", "optional", length=128),
    ], "# The jobspec of the model depot.\n")


def job_spec(jobspec):
    """The form of a job, from the jobspec."""
    fields = []
    for f in jobspec:
        opt = {"optional": "optional", "default": "default", "required": "required",
               "once": "once", "always": "always"}[f.fieldtype]
        if f.code == 101:
            opt = "required"
        fields.append(Field(f.name, f.code, f.type, opt, length=f.length,
                            values=f.values or "", presets=f.preset or ""))
    return Spec(fields, "# A job of the model depot.\n")
