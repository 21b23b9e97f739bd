"""Helpers shared by the commands of the model depot: the files that the
path arguments name, the client of a command, times and path texts."""

import time

import modelpaths
from modelpaths import PathError
from modelserver import CmdError
from modelstate import FileArg


def esc(path):
    """A depot or client path as the server writes it (special characters
    of file names escaped)."""
    return modelpaths.escape_name(path)


def date_text(seconds):
    return modelpaths.format_date(seconds)


def day_text(seconds):
    return modelpaths.format_date(seconds, with_time=False)


def now():
    return int(time.time())


def need_client(cmd, check_use=True):
    """The command's client; refuses an unknown client, and one that is
    locked to another owner or bound to another host."""
    m = cmd.model
    c = m.client(cmd.session.client)
    if c is None:
        raise CmdError("NoSuchClient", client=cmd.session.client)
    if check_use:
        if c.option("locked") and not m.same(c.owner, cmd.session.user):
            raise CmdError("ClientLocked", client=c.name, owner=c.owner)
        if c.host and cmd.session.host and not m.same(c.host, cmd.session.host):
            raise CmdError("WrongClientHost", client=c.name, host=c.host)
    return c


def file_args(cmd, args, default=None):
    """The path arguments of a command: args, or [default] when there is
    none and a default is given."""
    if not args and default is not None:
        return [default]
    return args


def resolve(cmd, args, limit_to_client=False, include_opened=True, with_deleted=True,
            ranges=False, warn=True, opened_only=False, on_client=None, all_known=False):
    """The files of path arguments, in argument order, each sorted by path:
    a list of (arg, [FileArg]). The revision of each FileArg is the one at
    the argument's (upper) specifier; files without one are left out
    unless they are opened on the client (include_opened). Arguments that
    name nothing get a warning (unless warn is false) and an empty list.

    ranges: a range is allowed; FileArg.revs then holds the revisions in it.
    opened_only: only files opened on the client.
    all_known: also the depot's files that have no revision at the
    specifier (sync removes them from the workspace).
    """
    m = cmd.model
    out = []
    client = m.client(cmd.session.client) if on_client is None else on_client
    for arg in args:
        try:
            paths, low, high, syntax, pattern = m.match_files(
                arg, cmd.session, limit_to_client, include_opened
            )
        except PathError:
            raise
        if low is not None and not ranges:
            raise CmdError("NoRangeAllowed", rev=arg[len(modelpaths.split_revision(arg)[0]):])
        files = []
        for path in paths:
            f = m.file(path)
            o = client.opened.get(m.key(path)) if client is not None else None
            if opened_only and o is None:
                continue
            fa = FileArg(path, f, None, o)
            if f is not None and f.revs:
                n = m.rev_at(f, high, cmd.session)
                fa.rev = f.rev(n) if n else None
                if ranges:
                    fa.revs = m.revs_in_range(f, low, high, cmd.session)
            else:
                fa.revs = []
            if fa.rev is not None and fa.rev.deleted and not with_deleted and o is None:
                continue
            if fa.rev is None and o is None and not (all_known and f is not None):
                if not (ranges and fa.revs):
                    continue
            files.append(fa)
        if not files and warn:
            warn_nothing(cmd, arg, syntax, pattern, high, opened_only)
        out.append((arg, files))
    return out


def warn_nothing(cmd, arg, syntax, pattern, high, opened_only=False):
    """The warning for an argument that named no file."""
    m = cmd.model
    if opened_only:
        cmd.message("NotOpened", path=arg)
        return
    if syntax != "depot" and not modelpaths.has_wildcards(pattern):
        client = m.client(cmd.session.client)
        if client is not None and m.client_to_depot(client, pattern) is None:
            cmd.message("NotInView", path=arg)
            return
    if high is not None:
        cmd.message("NoSuchFileRev", path=arg)
    else:
        cmd.message("NoSuchFile", path=arg)


def all_files(resolved):
    out = []
    seen = set()
    for _, files in resolved:
        for fa in files:
            if id(fa) not in seen:
                seen.add(id(fa))
                out.append(fa)
    return out


def truncate_desc(desc, full):
    """A description as listings show it: whole with -l, else its first 31
    characters with line ends as blanks."""
    if full:
        return desc
    return desc.replace("\n", " ")[:31]


def change_word(change):
    return "default" if change == "default" else str(change)


def user_at_client(user, client):
    return "%s@%s" % (user, client)
