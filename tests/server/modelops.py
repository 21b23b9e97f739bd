"""Operations of the model depot that change files and workspaces: add,
edit, delete, revert, reopen, lock, unlock, sync, submit, labelsync,
integrate, resolve, resolved and diff.

Each operation decides and changes the model while it holds the lock, and
then moves files through the client's file calls without the lock, so
that other connections go on while a workspace is written."""

import modeldiff
import modelforms
import modelpaths
import modelspec
from modelhelp import esc, need_client, now, resolve, warn_nothing
from modelpaths import PathError
from modelserver import CmdError
from session import Failure
from modelstate import (
    HOW_REVERSE,
    OpenFile,
    Revision,
    apply_type,
    client_type_code,
    guess_type,
    is_exclusive,
    is_text_type,
    md5hex,
    normalize_local,
)

CHUNK = 64 * 1024


# ---------------------------------------------------------------------------
# Helpers


def changelist_of(cmd, client, text):
    """The change a -c argument names: "default" or a pending change of
    this client and user."""
    m = cmd.model
    if text is None or text == "default":
        return "default"
    number = cmd.number(text)
    ch = m.change(number)
    if ch is None:
        raise CmdError("NoSuchChange", change=text)
    if not ch.pending:
        raise CmdError("ChangeNotPending", change=text)
    if not m.same(ch.client, client.name):
        raise CmdError("ChangeNotThisClient", change=text, client=ch.client)
    if not m.same(ch.user, cmd.session.user):
        raise CmdError("ChangeNotYours", change=text, user=ch.user)
    return number


def type_of(cmd, given, old):
    if given is None:
        return old
    t = apply_type(old, given)
    if t is None:
        raise CmdError("BadFileType", type=given)
    return t


def also_opened(cmd, client, path):
    m = cmd.model
    for c, o in m.all_opens(path):
        if c is not client:
            cmd.message("AlsoOpened", depotFile=esc(path), user=m.open_owner(c, o.change),
                        client=c.name)


def exclusive_block(cmd, client, path, ftype, action):
    m = cmd.model
    if not is_exclusive(ftype):
        return False
    for c, o in m.all_opens(path):
        if c is not client:
            cmd.message("ExclusiveOpen", depotFile=esc(path), action=action,
                        user=m.open_owner(c, o.change), client=c.name)
            return True
    return False


class Transfer:
    """File calls for one workspace file, made after the lock is released."""

    def __init__(self, kind, local, **data):
        self.kind = kind  # "write", "delete", "chmod"
        self.local = local
        self.__dict__.update(data)
        self.ok = None


def write_file(cmd, t, handle="sync"):
    """Writes content into the workspace with the client's file calls and
    asks whether it arrived; True when the client confirms."""
    pairs = [("path", t.local), ("handle", handle), ("type", client_type_code(t.ftype))]
    if t.writable:
        pairs.append(("perms", "rw"))
    if getattr(t, "noclobber", False):
        pairs.append(("noclobber", ""))
    if getattr(t, "modtime", None) is not None:
        pairs.append(("time", str(t.modtime)))
    pairs.append(("digest", md5hex(t.content)))
    cmd.call(b"client-OpenFile", pairs)
    data = t.content
    for i in range(0, len(data), CHUNK):
        cmd.call(b"client-WriteFile", [("handle", handle), ("data", data[i : i + CHUNK])])
    cmd.call(b"client-CloseFile", [("handle", handle), ("commit", "")])
    answer = cmd.ask(b"client-Ack", [("handle", handle), ("confirm", "dm-FileOk"),
                                     ("decline", "dm-FileFailed")],
                     ("dm-FileOk", "dm-FileFailed"))
    return answer.func == "dm-FileOk"


def delete_file(cmd, t, handle="delete"):
    """Removes a workspace file with the client's file call; True unless
    the client kept it. A guarded removal carries the workspace's
    noclobber and a handle, whose client-Ack says whether the client
    removed the file or kept it as a writable one."""
    pairs = [("path", t.local), ("type", client_type_code(t.ftype))]
    if getattr(t, "rmdir", False):
        pairs.append(("rmdir", ""))
    if not getattr(t, "noclobber", False):
        cmd.call(b"client-DeleteFile", pairs)
        return True
    pairs += [("noclobber", ""), ("handle", handle)]
    cmd.call(b"client-DeleteFile", pairs)
    answer = cmd.ask(b"client-Ack", [("handle", handle), ("confirm", "dm-FileOk"),
                                     ("decline", "dm-FileFailed")],
                     ("dm-FileOk", "dm-FileFailed"))
    return answer.func == "dm-FileOk"


def removal(client, local, ftype, opened=False):
    """The removal of a workspace file. One the workspace has but has not
    opened is guarded as a write over it is: with the noclobber option
    the client keeps it when it is writable."""
    return Transfer("delete", local, ftype=ftype, rmdir=client.option("rmdir"),
                    noclobber=client.option("noclobber") and not opened)


def run_transfers(cmd, transfers):
    for t in transfers:
        if t.kind == "write":
            t.ok = write_file(cmd, t)
        elif t.kind == "delete":
            t.ok = delete_file(cmd, t)
        elif t.kind == "chmod":
            pairs = [("path", t.local), ("type", client_type_code(t.ftype))]
            pairs.append(("perms", "rw" if t.writable else "ro"))
            cmd.call(b"client-ChmodFile", pairs)
            t.ok = True
    cmd.flush()


def locked_run(cmd, decide):
    """Runs decide(cmd) under the lock, then its transfers without it;
    decide returns (transfers, after) where after(cmd) runs under the
    lock again once the transfers are done (or None)."""
    m = cmd.model
    with m.lock:
        transfers, after = decide(cmd)
    cmd.flush()
    run_transfers(cmd, transfers)
    if after is not None:
        with m.lock:
            after(cmd)


# ---------------------------------------------------------------------------
# add, edit, delete


def add_target(cmd, client, arg, force):
    """The depot path of an add argument (files need not exist yet)."""
    m = cmd.model
    text = arg
    # "..." has no escape: no name may hold it, forced or not. The other
    # wildcards and revision marks are a name's own only when forced.
    if "..." in text:
        raise CmdError("CantAddEllipsis", path=arg)
    if not force and (any(c in text for c in "@#*") or "%%" in text):
        raise CmdError("CantAddWildcard", path=arg)
    name = modelpaths.unescape_name(text)
    if name.startswith("//"):
        first = name[2:].split("/", 1)[0]
        if m.get(m.depots, first) is not None:
            return name
        if m.same(first, client.name):
            return m.client_to_depot(client, "//" + client.name + name[2 + len(first):])
        raise CmdError("MustReferToClient", path=arg, client=client.name)
    if not name.startswith("/"):
        base = cmd.session.cwd or client.root or "/"
        name = base.rstrip("/") + "/" + name
    cpath = m.local_to_client(client, normalize_local(name))
    if cpath is None:
        raise CmdError("NotUnderRoot", path=name, root=client.root)
    return m.client_to_depot(client, cpath)


def cmd_add(cmd):
    m = cmd.model
    usage = "add [-c changelist#] [-f] [-n] [-t filetype] file ..."
    flags, args = cmd.options("c:fnt:", usage, need_args=True)
    client = need_client(cmd)
    change = changelist_of(cmd, client, flags.get("c"))
    for arg in args:
        try:
            path = add_target(cmd, client, arg, "f" in flags)
        except CmdError as exc:
            cmd.failed = True
            cmd.messages(exc.messages)
            continue
        if path is None:
            cmd.message("NotInView", path=arg)
            continue
        if m.depot_of(path) is None:
            cmd.message("DepotMissing", path=path, depot=path[2:].split("/", 1)[0])
            continue
        k = m.key(path)
        if k in client.opened:
            cmd.message("AlreadyOpened", depotFile=esc(path), action=client.opened[k].action)
            continue
        f = m.file(path)
        head = f.head() if f is not None else None
        if head is not None and not head.deleted:
            cmd.message("CantAddExisting", depotFile=esc(path))
            continue
        ftype = type_of(cmd, flags.get("t"), head.type if head is not None else guess_type(path))
        if exclusive_block(cmd, client, path, ftype, "add"):
            continue
        rev = head.rev + 1 if head is not None else 1
        if "n" not in flags:
            o = OpenFile(f.path if f is not None else path, "add", change, ftype,
                         head.rev if head is not None else 0)
            client.opened[k] = o
        cmd.message("OpenedAdd", depotFile=esc(path), rev=str(rev))
        also_opened(cmd, client, path)


def _open_existing(cmd, action):
    """edit and delete: (client, [(FileArg, have rev)]) of the files that
    can be opened; warnings for the others."""
    m = cmd.model
    usage = "%s [-c changelist#] [-k] [-n]%s file ..." % (action, " [-t filetype]" if action == "edit" else "")
    flags, args = cmd.options("c:knt:" if action == "edit" else "c:kn", usage, need_args=True)
    client = need_client(cmd)
    change = changelist_of(cmd, client, flags.get("c"))
    out = []
    for arg, files in resolve(cmd, args, limit_to_client=True):
        for fa in files:
            k = m.key(fa.path)
            if k in client.opened:
                cmd.message("AlreadyOpened", depotFile=esc(fa.path), action=client.opened[k].action)
                continue
            if fa.rev is None:
                continue
            head = fa.depot_file.head()
            if head.deleted:
                cmd.message("CantEditDeleted" if action == "edit" else "CantDeleteDeleted",
                            depotFile=esc(fa.path))
                continue
            have = client.have.get(k)
            if have is None:
                cmd.message("NotOnClient", depotFile=esc(fa.path))
                continue
            out.append((fa, have[1]))
    return flags, client, change, out


def _open_for(action):
    """edit and delete: open the files, then make them writable (edit) or
    remove them from the workspace (delete)."""

    def run(cmd):
        def decide(cmd):
            m = cmd.model
            flags, client, change, files = _open_existing(cmd, action)
            transfers = []
            for fa, have in files:
                r = fa.depot_file.rev(have)
                ftype = type_of(cmd, flags.get("t"), r.type)
                if exclusive_block(cmd, client, fa.path, ftype, action):
                    continue
                local = m.local_path(client, fa.path)
                if "n" not in flags:
                    client.opened[m.key(fa.path)] = OpenFile(fa.depot_file.path, action, change,
                                                             ftype, have)
                    if "k" in flags or not local:
                        pass
                    elif action == "delete":
                        transfers.append(removal(client, local, r.type))
                    elif not client.option("allwrite"):
                        transfers.append(Transfer("chmod", local, ftype=ftype, writable=True))
                cmd.message("Opened", depotFile=esc(fa.path), rev=str(have), action=action)
                also_opened(cmd, client, fa.path)
            return transfers, None

        locked_run(cmd, decide)

    return run


cmd_edit = _open_for("edit")
cmd_delete = _open_for("delete")


# ---------------------------------------------------------------------------
# revert, reopen, lock, unlock


def _opened_files(cmd, args, client, default_all=True):
    m = cmd.model
    if not args and default_all:
        args = ["//%s/..." % client.name]
    out = []
    for arg, files in resolve(cmd, args, opened_only=True):
        out += files
    seen = set()
    result = []
    for fa in out:
        k = m.key(fa.path)
        if k not in seen:
            seen.add(k)
            result.append(fa)
    return result


def check_same(cmd, items):
    """Asks the client whether workspace files still have given contents:
    items of (local path, type, content); answers "same", "exists" or
    "missing" per item."""
    out = []
    for local, ftype, content in items:
        pairs = [("path", local), ("type", client_type_code(ftype)), ("confirm", "dm-Checked")]
        if content is not None:
            pairs += [("digest", md5hex(content)), ("fileSize", str(len(content)))]
        msg = cmd.ask(b"client-CheckFile", pairs, ("dm-Checked",))
        out.append((msg.get(b"status") or b"").decode())
    return out


def revert_transfer(m, client, o):
    local = m.local_path(client, o.path)
    if local is None:
        return None
    f = m.file(o.path)
    if o.action in ("edit", "delete", "integrate") and f is not None:
        r = f.rev(o.rev)
        if r is not None and not r.deleted:
            return Transfer("write", local, ftype=r.type, content=r.content or b"",
                            writable=client.option("allwrite"))
    if o.action == "branch":
        return removal(client, local, o.type, opened=True)
    return None


def cmd_revert(cmd):
    m = cmd.model
    usage = "revert [-a -n -k -c changelist#] [file ...]"
    flags, args = cmd.options("ankc:", usage)
    if not args and "a" not in flags and "c" not in flags:
        raise CmdError("Usage", usage=usage)
    with m.lock:
        client = need_client(cmd)
        change = None
        if "c" in flags:
            change = flags["c"] if flags["c"] == "default" else cmd.number(flags["c"])
        files = [fa for fa in _opened_files(cmd, args, client)
                 if change is None or fa.open_file.change == change]
        checks = []
        if "a" in flags:
            for fa in files:
                o = fa.open_file
                local = m.local_path(client, fa.path)
                r = fa.depot_file.rev(o.rev) if fa.depot_file is not None else None
                if o.action in ("edit", "integrate") and local and r is not None:
                    checks.append((fa, local, o.type, r.content or b""))
    cmd.flush()
    if "a" in flags:
        statuses = check_same(cmd, [(local, t, c) for _, local, t, c in checks])
        keep = {id(fa) for (fa, *_), s in zip(checks, statuses) if s == "same"}
        files = [fa for fa in files if id(fa) in keep]

    def decide(cmd):
        transfers = []
        for fa in files:
            o = client.opened.get(m.key(fa.path))
            if o is None or o is not fa.open_file:
                continue
            if o.action == "add":
                cmd.message("RevertedAdd", depotFile=esc(o.path))
            else:
                cmd.message("Reverted", depotFile=esc(o.path), rev=str(o.rev), action=o.action)
            if "n" in flags:
                continue
            del client.opened[m.key(fa.path)]
            if o.action == "branch":
                client.have.pop(m.key(fa.path), None)
            if "k" not in flags:
                t = revert_transfer(m, client, o)
                if t is not None:
                    transfers.append(t)
        return transfers, None

    locked_run(cmd, decide)


def cmd_reopen(cmd):
    m = cmd.model
    usage = "reopen [-c changelist#] [-t filetype] file ..."
    flags, args = cmd.options("c:t:", usage)
    if not args or not ("c" in flags or "t" in flags):
        raise CmdError("Usage", usage=usage)
    client = need_client(cmd)
    change = changelist_of(cmd, client, flags["c"]) if "c" in flags else None
    for fa in _opened_files(cmd, args, client, default_all=False):
        o = fa.open_file
        rev = "none" if o.action == "add" else str(o.rev)
        changed = False
        if change is not None and o.change != change:
            o.change = change
            changed = True
            cmd.message("ReopenedChange", depotFile=esc(o.path), rev=rev,
                        change=str(change))
        if "t" in flags:
            t = type_of(cmd, flags["t"], o.type)
            if t != o.type:
                o.type = t
                changed = True
                cmd.message("ReopenedType", depotFile=esc(o.path), rev=rev, type=t)
        if not changed:
            cmd.message("ReopenedNothing", depotFile=esc(o.path), rev=rev)


def cmd_lock(cmd):
    _lock(cmd, True)


def cmd_unlock(cmd):
    _lock(cmd, False)


def _lock(cmd, locking):
    m = cmd.model
    usage = "%s [-c changelist#]%s [file ...]" % ("lock" if locking else "unlock",
                                                  "" if locking else " [-f]")
    flags, args = cmd.options("c:" if locking else "c:fx", usage)
    client = need_client(cmd)
    change = None
    if "c" in flags:
        change = changelist_of(cmd, client, flags["c"])
    files = _opened_files(cmd, args, client)
    for fa in files:
        o = fa.open_file
        if change is not None and o.change != change:
            continue
        if locking:
            if o.locked:
                cmd.message("AlreadyLocked", depotFile=esc(o.path))
                continue
            other = [(c, x) for c, x in m.all_opens(o.path) if c is not client and x.locked]
            if other:
                c, x = other[0]
                cmd.message("LockedByOther", depotFile=esc(o.path), user=m.open_owner(c, x.change),
                            client=c.name)
                continue
            o.locked = True
            cmd.message("Locking", depotFile=esc(o.path))
        else:
            if not o.locked:
                cmd.message("NotLocked", depotFile=esc(o.path))
                continue
            o.locked = False
            cmd.message("Unlocking", depotFile=esc(o.path))
    if not locking and "f" in flags:
        # -f also releases other clients' locks on the named files
        for arg in args:
            paths, low, high, syntax, pattern = m.match_files(arg, cmd.session)
            for path in paths:
                for c, x in m.all_opens(path):
                    if c is not client and x.locked:
                        x.locked = False
                        cmd.message("Unlocking", depotFile=esc(path))


# ---------------------------------------------------------------------------
# sync


def cmd_sync(cmd):
    m = cmd.model
    usage = "sync [-f -k -n -q] [file[revRange] ...]"
    flags, args = cmd.options("fknqp", usage)

    def decide(cmd):
        client = need_client(cmd)
        todo = args or ["//%s/..." % client.name]
        transfers = []
        updates = []
        for arg, files in resolve(cmd, todo, limit_to_client=True, include_opened=True,
                                  all_known=True, ranges=True):
            files = _in_sync_range(cmd, arg, files)
            if files is None:
                continue
            changed = False
            for fa in files:
                k = m.key(fa.path)
                cpath = m.depot_to_client(client, fa.path)
                if cpath is None:
                    continue
                local = m.client_to_local(client, cpath)
                have = client.have.get(k)
                target = fa.rev if fa.rev is not None and not fa.rev.deleted else None
                have_rev = have[1] if have else 0
                target_rev = target.rev if target is not None else 0
                if have_rev == target_rev and "f" not in flags:
                    continue
                if have_rev == 0 and target_rev == 0:
                    continue
                o = client.opened.get(k)
                if o is not None:
                    changed = True
                    if (o.action in ("edit", "integrate") and target is not None
                            and have_rev and target_rev > have_rev):
                        # The workspace file stays; the new revisions wait for a resolve.
                        cmd.message("SyncOpenedHave", depotFile=esc(fa.path), rev=str(target_rev),
                                    action=o.action)
                        if "n" not in flags:
                            o.integ.append({"from": o.path, "srev": have_rev + 1,
                                            "erev": target_rev, "how": "merge from",
                                            "resolved": None})
                            o.rev = target_rev
                            client.have[k] = (fa.path, target_rev)
                    elif "q" not in flags:
                        cmd.message("SyncOpened", depotFile=esc(fa.path))
                    continue
                changed = True
                if target is None:
                    cmd.message("SyncDeleted", depotFile=esc(fa.path), rev=str(target_rev),
                                path=local)
                    if "n" not in flags:
                        t = None
                        if "k" not in flags:
                            t = removal(client, local, fa.rev.type if fa.rev else "text")
                            transfers.append(t)
                        updates.append((t, k, fa.path, 0))
                    continue
                name = ("SyncAdded" if have_rev == 0 else
                        "SyncRefreshed" if have_rev == target_rev else "SyncUpdated")
                if "q" not in flags:
                    cmd.message(name, depotFile=esc(fa.path), rev=str(target_rev), path=local)
                if "n" in flags:
                    continue
                if "k" in flags:
                    updates.append((None, k, fa.path, target_rev))
                    continue
                t = Transfer("write", local, ftype=target.type, content=target.content or b"",
                             writable=client.option("allwrite"),
                             noclobber=client.option("noclobber") and have_rev != 0,
                             modtime=(target.modtime or target.time) if client.option("modtime") else None)
                transfers.append(t)
                updates.append((t, k, fa.path, target_rev))
            if not changed and files:
                cmd.message("UpToDate", path=arg)

        def after(cmd):
            for t, k, path, rev in updates:
                if t is not None and not t.ok:
                    cmd.message("SyncFailed" if rev else "SyncKept", path=t.local)
                    continue
                if rev:
                    client.have[k] = (path, rev)
                else:
                    client.have.pop(k, None)

        return transfers, after

    locked_run(cmd, decide)


def _in_sync_range(cmd, arg, files):
    """The files of a sync argument: with a revision range only those with
    a revision inside it (each goes to its newest one there); None, with
    the warning, when the range holds no revision of any of them."""
    m = cmd.model
    pattern, low, high, syntax = m.parse_arg(arg, cmd.session)
    if low is None:
        return files
    inside = [fa for fa in files if fa.revs]
    if files and not inside:
        warn_nothing(cmd, arg, syntax, pattern, high)
        return None
    return inside


# ---------------------------------------------------------------------------
# submit


def read_workspace_file(cmd, local, ftype, server_digest=None, after=()):
    """Asks the client for a workspace file: (status, content). status is
    "ok", "same" (it matched server_digest) or "failed". after holds the
    variables that tell the client what becomes of the file once it is
    sent (a submit's "perms", "reopen" and "revertUnchanged")."""
    handle = "submit"
    pairs = [("path", local), ("type", client_type_code(ftype)), ("handle", handle),
             ("open", "dm-SendOpen"), ("write", "dm-SendWrite"), ("confirm", "dm-SendDone"),
             ("decline", "dm-SendFailed")]
    if server_digest is not None:
        pairs.append(("serverDigest", server_digest))
    pairs += list(after)
    cmd.call(b"client-SendFile", pairs)
    cmd.flush()
    data = []
    while True:
        msg = cmd.conn.next_call("the workspace file %s" % local)
        if msg is None:
            raise CmdError("SubmitMissing", path=local)
        func = msg.func
        if func == "dm-SendOpen":
            continue
        if func == "dm-SendWrite":
            data.append(msg.get(b"data") or b"")
            continue
        if func == "dm-SendDone":
            if msg.get(b"status") == b"same":
                return "same", None
            content = b"".join(data)
            digest = msg.get(b"digest")
            if digest is not None and digest.decode().upper() != md5hex(content):
                return "failed", None
            return "ok", content
        if func == "dm-SendFailed":
            return "failed", None
        raise Failure("expected the file %s, the client called %r" % (local, func))


SUBMIT_OPTIONS = ("submitunchanged", "revertunchanged", "leaveunchanged")


def _submit_option(cmd, flags, client):
    opt = flags.get("f", client.submit_options or "submitunchanged")
    base, _, reopen = opt.partition("+")
    if base not in SUBMIT_OPTIONS or reopen not in ("", "reopen"):
        raise CmdError("SubmitBadOption", option=opt)
    return base, bool(reopen) or "r" in flags


def cmd_submit(cmd):
    m = cmd.model
    usage = "submit [-r -f option] [-c changelist# | -d description | -i] [file]"
    flags, args = cmd.options("rRf:c:d:i", usage)
    if sum(1 for k in ("c", "d", "i") if k in flags) != 1:
        raise CmdError("Usage", usage=usage)
    values = None
    if "i" in flags:
        with m.lock:
            spec = modelspec.change_spec(modelforms.status_values_text(m))
        values = modelforms.spec_input(cmd, spec)
    with m.lock:
        client = need_client(cmd)
        option, reopen = _submit_option(cmd, flags, client)
        if "R" in flags:
            option = "revertunchanged"
        if "c" in flags:
            ch = m.change(cmd.number(flags["c"]))
            if ch is None:
                raise CmdError("NoSuchChange", change=flags["c"])
            modelforms.check_change_owner(cmd, ch, {})
            if not ch.pending:
                raise CmdError("ChangeNotPending", change=flags["c"])
        elif "d" in flags:
            defaults = [o for o in client.opened.values() if o.change == "default"]
            if args:
                keep = set()
                for fa in _opened_files(cmd, args, client, default_all=False):
                    keep.add(m.key(fa.path))
                defaults = [o for o in defaults if m.key(o.path) in keep]
            if not defaults:
                raise CmdError("SubmitNoFilesChange")
            values = {"Change": "new", "Description": flags["d"],
                      "Files": [modelpaths.escape_name(o.path) for o in defaults]}
            ch = modelforms.apply_change_form(cmd, values, {}, submit=True)
        else:
            ch = modelforms.apply_change_form(cmd, values, {}, submit=True)
        opens = sorted([o for o in client.opened.values() if o.change == ch.number],
                       key=lambda o: m.key(o.path))
        if not opens:
            raise CmdError("SubmitNoFiles")
        problems = _submit_problems(cmd, client, opens)
        if problems:
            cmd.messages(problems + [("SubmitFailed", {"change": str(ch.number)})])
            cmd.failed = True
            return
        cmd.message("Submitting", change=str(ch.number))
        cmd.message("SubmitLocking", count=str(len(opens)))
        reads = []
        for o in opens:
            if o.action in ("add", "edit", "integrate", "branch"):
                local = m.local_path(client, o.path)
                digest = None
                if o.action in ("edit", "integrate") and option != "submitunchanged":
                    r = m.file(o.path).rev(o.rev)
                    digest = r.digest if r is not None else None
                reads.append((o, local, digest))
        after = _submitted_file_vars(client, option, reopen)
    cmd.flush()
    contents = {}
    for o, local, digest in reads:
        status, content = read_workspace_file(cmd, local, o.type, digest, after)
        if status == "failed":
            raise CmdError("SubmitMissing", path=local)
        contents[id(o)] = (status, content)
    with m.lock:
        _commit(cmd, client, ch, opens, contents, option, reopen)


def _submitted_file_vars(client, option, reopen):
    """What the client does with a file it sent for a submit: it takes the
    permission of a file no longer opened ("perms"), unless the file is
    reopened ("reopen") or, being unchanged, stays opened; an unchanged
    file that is reverted ("revertUnchanged") takes it too."""
    pairs = [("perms", "rw" if client.option("allwrite") else "ro")]
    if reopen:
        pairs.append(("reopen", ""))
    if option == "revertunchanged":
        pairs.append(("revertUnchanged", ""))
    return pairs


def _submit_problems(cmd, client, opens):
    m = cmd.model
    out = []
    for o in opens:
        if o.unresolved():
            out.append(("SubmitNeedsResolve", {"depotFile": esc(o.path)}))
            continue
        f = m.file(o.path)
        if o.action in ("edit", "delete") and f is not None and f.head() is not None:
            if f.head().rev != o.rev and not o.integ:
                out.append(("SubmitOutOfDate", {"depotFile": esc(o.path), "rev": str(f.head().rev)}))
                continue
        if o.action == "add" and f is not None and f.head() is not None and not f.head().deleted:
            out.append(("CantAddExisting", {"depotFile": esc(o.path)}))
            continue
        for c, x in m.all_opens(o.path):
            if c is not client and x.locked:
                out.append(("FileLocked", {"depotFile": esc(o.path),
                                           "user": m.open_owner(c, x.change), "client": c.name}))
    return out


RESOLVE_HOW = {"theirs": "copy from", "yours": "ignored", "merged": "merge from", "edit": "edit from"}


def _commit(cmd, client, ch, opens, contents, option, reopen):
    """Turns the change's open files into revisions."""
    m = cmd.model
    # Another connection may have changed things while the files came in.
    current = [o for o in opens if client.opened.get(m.key(o.path)) is o and o.change == ch.number]
    problems = _submit_problems(cmd, client, current)
    if problems or not current:
        cmd.messages(problems + [("SubmitFailed", {"change": str(ch.number)})])
        cmd.failed = True
        return
    old_number = ch.number
    if old_number != m.change_counter() or any(n > old_number for n in m.changes):
        new_number = m.new_change_number()
        del m.changes[old_number]
        ch.number = new_number
        m.changes[new_number] = ch
        for o in client.opened.values():
            if o.change == old_number:
                o.change = new_number
        for fx in m.fixes:
            if fx.change == old_number:
                fx.change = new_number
    ch.status = "submitted"
    ch.time = now()
    ch.files = []
    for o in current:
        k = m.key(o.path)
        status, content = contents.get(id(o), ("ok", None))
        if status == "same":
            if option == "revertunchanged":
                del client.opened[k]
                cmd.message("SubmitUnchanged", depotFile=esc(o.path))
                continue
            if option == "leaveunchanged":
                o.change = "default"
                cmd.message("SubmitUnchangedLeft", depotFile=esc(o.path))
                continue
            content = m.file(o.path).rev(o.rev).content
        f = m.add_file(o.path)
        action = o.action
        rev = Revision(len(f.revs) + 1, action, ch, o.type,
                       None if action == "delete" else (content or b""))
        for i in o.integ:
            if m.same(i["from"], o.path):
                continue  # a resolve against newer revisions of the file itself
            how = i["how"] if action == "branch" else RESOLVE_HOW.get(i["resolved"] or "", i["how"])
            if action == "delete":
                how = "delete from"
            rev.integ.append((how, i["from"], i["srev"], i["erev"], False))
            src = m.file(i["from"])
            if src is not None and src.rev(i["erev"]) is not None:
                src.rev(i["erev"]).integ.append((HOW_REVERSE.get(how, "merge into"), f.path, rev.rev, rev.rev, True))
        f.revs.append(rev)
        ch.files.append((f.path, rev.rev))
        del client.opened[k]
        cmd.message("SubmitFile", action=action, depotFile=esc(f.path), rev=str(rev.rev))
        if action == "delete":
            client.have.pop(k, None)
            continue
        client.have[k] = (f.path, rev.rev)
        if reopen:
            client.opened[k] = OpenFile(f.path, "edit", "default", o.type, rev.rev)
    if not ch.files:
        ch.status = "pending"
        ch.number, old_number = old_number, ch.number
        cmd.message("SubmitNoFiles")
        return
    for fx in m.fixes:
        if fx.change == ch.number and fx.status != "same":
            job = m.get(m.jobs, fx.job)
            sf = m.job_field(code=102)
            if job is not None and sf is not None:
                job[sf.name] = fx.status
    if ch.number != old_number:
        cmd.message("SubmitRenamed", change=str(old_number), newchange=str(ch.number))
    else:
        cmd.message("SubmitDone", change=str(ch.number))


# ---------------------------------------------------------------------------
# labelsync


def cmd_labelsync(cmd):
    m = cmd.model
    usage = "labelsync [-a -d -n -q] -l label [file[revRange] ...]"
    flags, args = cmd.options("adnql:", usage)
    if "l" not in flags:
        raise CmdError("LabelNeeded")
    if any(a == "" for a in args):
        raise CmdError("LabelNoFiles")
    lab = m.label(flags["l"])
    if lab is None:
        raise CmdError("NoSuchLabel", label=flags["l"])
    if "locked" in lab.options.split() and not m.same(lab.owner, cmd.session.user):
        raise CmdError("SpecLocked", type="label", name=lab.name, owner=lab.owner)
    client = need_client(cmd)
    todo = args or ["//%s/..." % client.name]
    chosen = {}
    for arg, files in resolve(cmd, todo, include_opened=False):
        has_rev = modelpaths.split_revision(arg)[1] != ""
        for fa in files:
            if lab.view.lines and not lab.view.includes(fa.path):
                continue
            if has_rev or "d" in flags:
                r = fa.rev
            else:
                h = client.have.get(m.key(fa.path))
                r = fa.depot_file.rev(h[1]) if h else None
            if r is None or (r.deleted and "d" not in flags):
                continue
            chosen[m.key(fa.path)] = (fa.path, r.rev)
    if "d" in flags:
        for k, (path, rev) in sorted(chosen.items()):
            if k in lab.files:
                cmd.message("LabelDeleted", depotFile=esc(path), rev=str(lab.files[k][1]))
                if "n" not in flags:
                    del lab.files[k]
        return
    for k, (path, rev) in sorted(chosen.items()):
        old = lab.files.get(k)
        if old is not None and old[1] == rev:
            continue
        cmd.message("LabelAdded" if old is None else "LabelUpdated", depotFile=esc(path), rev=str(rev))
        if "n" not in flags:
            lab.files[k] = (path, rev)
    if "a" not in flags:
        scope = [modelpaths.Pattern(m.parse_arg(a, cmd.session)[0], m.nocase) for a in todo]
        for k in sorted(lab.files):
            if k in chosen:
                continue
            path, rev = lab.files[k]
            cpath = m.depot_to_client(client, path)
            if not any(p.match(path) is not None or (cpath and p.match(cpath) is not None)
                       for p in scope):
                continue
            cmd.message("LabelDeleted", depotFile=esc(path), rev=str(rev))
            if "n" not in flags:
                del lab.files[k]
    if "n" not in flags:
        lab.update = now()


# ---------------------------------------------------------------------------
# integrate


def _integ_pairs(cmd, flags, args):
    """(source path, target path, source arg range (low, high)) pairs."""
    m = cmd.model
    pairs = []
    if "b" in flags:
        b = m.get(m.branches, flags["b"])
        if b is None:
            raise CmdError("NoSuchBranch", branch=flags["b"])
        restrict = []
        for a in args:
            pattern, low, high, syntax = m.parse_arg(a, cmd.session)
            restrict.append((modelpaths.Pattern(pattern, m.nocase), syntax, low, high))
        forward = "r" not in flags
        candidates = set()
        source = None
        if "s" in flags:
            spat, _, _, ssyn = m.parse_arg(flags["s"], cmd.session)
            if ssyn != "depot":
                spat = m.client_to_depot(m.client(cmd.session.client), spat) or spat
            source = modelpaths.Pattern(spat, m.nocase)
        for f in m.files.values():
            if source is None or source.match(f.path) is not None:
                candidates.add(f.path)
        for path in sorted(candidates, key=m.key):
            try:
                other = b.view.left_to_right(path) if forward else b.view.right_to_left(path)
            except PathError:
                other = None
            if other is None:
                continue
            low = high = None
            if restrict:
                ok = False
                for pat, syntax, lo, hi in restrict:
                    target = other
                    if syntax != "depot":
                        target = m.depot_to_client(m.client(cmd.session.client), other) or ""
                    if pat.match(target) is not None:
                        ok, low, high = True, lo, hi
                        break
                if not ok:
                    continue
            pairs.append((path, other, low, high))
        return pairs
    if len(args) != 2:
        raise CmdError("IntegNeedsBranch")
    src_pat, low, high, ssyn = m.parse_arg(args[0], cmd.session)
    dst_pat, _, _, dsyn = m.parse_arg(args[1], cmd.session)
    client = m.client(cmd.session.client)
    if ssyn != "depot":
        src_pat = m.client_to_depot(client, src_pat) or src_pat
    if dsyn != "depot":
        dst_pat = m.client_to_depot(client, dst_pat) or dst_pat
    if sorted(modelpaths.wildcards(src_pat)) != sorted(modelpaths.wildcards(dst_pat)):
        raise CmdError("WildMismatch", arg=args[0], arg2=args[1])
    pat = modelpaths.Pattern(src_pat, m.nocase)
    for f in sorted(m.files.values(), key=lambda f: m.key(f.path)):
        values = pat.match(f.path)
        if values is None:
            continue
        pairs.append((f.path, modelpaths.substitute(dst_pat, pat.wilds, values), low, high))
    return pairs


def _integrated_up_to(m, target_file, target_open, source_path):
    """The highest source revision already integrated into the target."""
    top = 0
    if target_file is not None:
        for r in target_file.revs:
            for how, other, srev, erev, reverse in r.integ:
                if not reverse and m.same(other, source_path):
                    top = max(top, erev)
    if target_open is not None:
        for i in target_open.integ:
            if m.same(i["from"], source_path):
                top = max(top, i["erev"])
    return top


def cmd_integrate(cmd):
    m = cmd.model
    flags, args = cmd.options("nfdirb:c:tvs:D:h", "integrate [-n -f -d] [-b branch [-r]] fromFile toFile")

    def decide(cmd):
        client = need_client(cmd)
        change = changelist_of(cmd, client, flags.get("c"))
        pairs = _integ_pairs(cmd, flags, args)
        transfers = []
        done = False
        for src_path, dst_path, low, high in pairs:
            if m.same(src_path, dst_path):
                raise CmdError("IntegSameFile", path=src_path)
            src = m.file(src_path)
            top = m.rev_at(src, high, cmd.session)
            if top == 0:
                continue
            cpath = m.depot_to_client(client, dst_path)
            if cpath is None:
                continue
            if m.depot_of(dst_path) is None:
                cmd.message("DepotMissing", path=dst_path, depot=dst_path[2:].split("/", 1)[0])
                continue
            k = m.key(dst_path)
            dst = m.file(dst_path)
            o = client.opened.get(k)
            if o is not None and o.action not in ("edit", "integrate"):
                cmd.message("IntegTargetOpened", depotFile=esc(dst_path), action=o.action)
                continue
            start = 1
            if low is not None:
                start = max(1, min(r.rev for r in m.revs_in_range(src, low, high, cmd.session))
                            if m.revs_in_range(src, low, high, cmd.session) else top)
            already = _integrated_up_to(m, dst, o, src_path)
            if "f" not in flags:
                start = max(start, already + 1)
            if start > top:
                continue
            srev = src.rev(top)
            dst_head = dst.head() if dst is not None else None
            rng = "#%d,#%d" % (start, top) if start != top else "#%d" % top
            local = m.client_to_local(client, cpath)
            entry = {"from": src.path, "srev": start, "erev": top, "resolved": None}
            if dst_head is None or dst_head.deleted:
                if srev.deleted:
                    continue
                done = True
                cmd.message("IntegBranch", depotFile=esc(dst_path),
                            rev=str(dst_head.rev + 1 if dst_head else 1),
                            fromFile=esc(src.path), fromRange=rng)
                if "n" in flags:
                    continue
                entry["how"] = "branch from"
                entry["resolved"] = "branch"
                no = OpenFile(dst.path if dst else dst_path, "branch", change, srev.type,
                              dst_head.rev if dst_head else 0)
                no.integ.append(entry)
                client.opened[k] = no
                transfers.append(Transfer("write", local, ftype=srev.type,
                                          content=srev.content or b"", writable=True))
                client.have[k] = (no.path, 0)
                continue
            if srev.deleted:
                if "d" not in flags and o is not None:
                    continue
                done = True
                cmd.message("IntegDelete", depotFile=esc(dst_path), rev=str(dst_head.rev),
                            fromFile=esc(src.path), fromRange=rng)
                if "n" in flags:
                    continue
                entry["how"] = "delete from"
                entry["resolved"] = "delete"
                no = OpenFile(dst.path, "delete", change, dst_head.type, dst_head.rev)
                no.integ.append(entry)
                client.opened[k] = no
                if local:
                    transfers.append(Transfer("delete", local, ftype=dst_head.type,
                                              noclobber=client.option("noclobber") and o is None))
                continue
            have = client.have.get(k)
            done = True
            cmd.message("IntegMerge", depotFile=esc(dst_path),
                        rev=str(have[1] if have else dst_head.rev),
                        fromFile=esc(src.path), fromRange=rng)
            if "n" in flags:
                continue
            entry["how"] = "merge from"
            if o is None:
                base_rev = have[1] if have else dst_head.rev
                if have is None:
                    r = dst.rev(base_rev)
                    transfers.append(Transfer("write", local, ftype=r.type,
                                              content=r.content or b"", writable=True))
                    client.have[k] = (dst.path, base_rev)
                elif not client.option("allwrite"):
                    transfers.append(Transfer("chmod", local, ftype=dst_head.type, writable=True))
                o = OpenFile(dst.path, "integrate", change, dst_head.type, base_rev)
                client.opened[k] = o
            elif o.action == "edit":
                pass
            o.integ.append(entry)
        if not done:
            if not pairs:
                cmd.message("NoIntegrate", path=" ".join(args) or flags.get("b", ""))
            else:
                cmd.message("AllIntegrated", path=" ".join(args) or flags.get("b", ""))
        return transfers, None

    locked_run(cmd, decide)


# ---------------------------------------------------------------------------
# resolve


def _merge_base(m, target, o, entry):
    """The content the two sides share: the source revision last
    integrated into the target, else its branch point, else the revision
    before the range."""
    src = m.file(entry["from"])
    best = 0
    if target is not None:
        for r in target.revs[: o.rev]:
            for how, other, srev, erev, reverse in r.integ:
                if not reverse and m.same(other, entry["from"]):
                    best = max(best, erev)
    if best == 0:
        best = entry["srev"] - 1
    r = src.rev(best) if best > 0 else None
    if r is None or r.deleted:
        return b"", None
    return r.content or b"", r


def cmd_resolve(cmd):
    m = cmd.model
    usage = "resolve [-af -am -as -at -ay -f -n -t -v -db -dw] [file ...]"
    flags, args = cmd.options("a=fntovd=", usage)
    auto = flags.get("a")
    if auto is not None and auto not in ("f", "m", "s", "t", "y"):
        raise CmdError("Usage", usage=usage)
    with m.lock:
        client = need_client(cmd)
        work = []
        for fa in _opened_files(cmd, args, client):
            o = fa.open_file
            for entry in o.integ:
                if entry["resolved"] is not None and "f" not in flags:
                    continue
                if entry["resolved"] in ("branch", "delete"):
                    continue
                local = m.local_path(client, o.path)
                work.append((o, entry, local))
        if not work:
            cmd.message("NoNeedResolve", path=" ".join(args) or "//%s/..." % client.name)
            return
        plans = []
        for o, entry, local in work:
            src = m.file(entry["from"])
            theirs = src.rev(entry["erev"])
            base, base_rev = _merge_base(m, m.file(o.path), o, entry)
            cmd.message("ResolveMerging", localPath=local or o.path, fromFile=esc(entry["from"]),
                        srev=str(entry["srev"]), erev=str(entry["erev"]))
            plans.append((o, entry, local, theirs, base, base_rev))
    cmd.flush()
    if "n" in flags:
        return
    for o, entry, local, theirs, base, base_rev in plans:
        how = _resolve_one(cmd, client, o, entry, local, theirs, base, auto, flags)
        with m.lock:
            if how is None:
                cmd.message("ResolveSkipped", localPath=local)
            else:
                entry["resolved"] = how
                cmd.message("ResolveDone", localPath=local, how=RESOLVE_HOW[how],
                            fromFile=esc(entry["from"]))
        cmd.flush()


def _resolve_one(cmd, client, o, entry, local, theirs, base, auto, flags):
    """Resolves one pending integration through the client; returns the
    resolve kind or None when it was skipped."""
    if auto == "y":
        return "yours"
    if auto == "t":
        ok = write_file(cmd, Transfer("write", local, ftype=theirs.type,
                                      content=theirs.content or b"", writable=True))
        return "theirs" if ok else None
    status, yours = read_workspace_file(cmd, local, o.type)
    if status != "ok":
        raise CmdError("SubmitMissing", path=local)
    handle = "merge"
    text = is_text_type(o.type) and is_text_type(theirs.type)
    code = client_type_code(o.type)
    names = [("baseName", "%s#%d" % (esc(entry["from"]), max(entry["srev"] - 1, 0))),
             ("theirName", "%s#%d" % (esc(entry["from"]), entry["erev"])),
             ("yourName", local)]
    if text:
        extra = [("showAll", "")] if "v" in flags else []
        if flags.get("d"):
            extra.append(("diffFlags", flags["d"]))
        cmd.call(b"client-OpenMerge3", [("path", local), ("handle", handle), ("type", code),
                                        ("type2", code), ("type3", client_type_code(theirs.type)),
                                        ("type4", code)] + names + extra)
        chunks, _ = modeldiff.merge3(base, theirs.content or b"", yours, flags.get("d", ""))
        for bits, data in chunks:
            cmd.call(b"client-WriteMerge", [("handle", handle), ("data", data), ("bits", str(bits))])
    else:
        cmd.call(b"client-OpenMerge2", [("path", local), ("handle", handle), ("type", code),
                                        ("type2", client_type_code(theirs.type))] + names)
        data = theirs.content or b""
        for i in range(0, max(len(data), 1), CHUNK):
            cmd.call(b"client-WriteMerge", [("handle", handle), ("data", data[i : i + CHUNK])])
    pairs = [("handle", handle), ("mergeConfirm", "dm-Merged"), ("mergeDecline", "dm-MergeSkipped"),
             ("mergePerms", "rw")]
    if auto is not None:
        pairs.append(("mergeAuto", {"m": "auto", "s": "safe", "f": "force"}[auto]))
    answer = cmd.ask(b"client-CloseMerge", pairs, ("dm-Merged", "dm-MergeSkipped"))
    if answer.func == "dm-MergeSkipped":
        return None
    how = (answer.get(b"mergeHow") or b"").decode()
    return how if how in RESOLVE_HOW else None


def cmd_resolved(cmd):
    m = cmd.model
    flags, args = cmd.options("o", "resolved [file ...]")
    client = need_client(cmd)
    shown = False
    for fa in _opened_files(cmd, args, client):
        o = fa.open_file
        for entry in o.integ:
            if entry["resolved"] not in RESOLVE_HOW:
                continue
            shown = True
            local = m.local_path(client, o.path) or o.path
            cmd.record([("path", local), ("toFile", esc(o.path)), ("fromFile", esc(entry["from"])),
                        ("startFromRev", str(entry["srev"] - 1)), ("endFromRev", str(entry["erev"])),
                        ("how", RESOLVE_HOW[entry["resolved"]])],
                       "%s - %s %s#%d,#%d" % (local, RESOLVE_HOW[entry["resolved"]],
                                              esc(entry["from"]), entry["srev"], entry["erev"]))
    if not shown:
        cmd.message("NoNeedResolve", path=" ".join(args) or "//%s/..." % client.name)


# ---------------------------------------------------------------------------
# diff (workspace files against depot revisions)


def cmd_diff(cmd):
    m = cmd.model
    usage = "diff [-d<flags> -f -m max -s<flag> -t] [file[rev] ...]"
    flags, args = cmd.options("d=fm:s:t", usage)
    limit = cmd.limit(flags)
    with m.lock:
        client = need_client(cmd)
        todo = args or ["//%s/..." % client.name]
        items = []
        for arg, files in resolve(cmd, todo, limit_to_client=True, warn=False):
            for fa in files:
                k = m.key(fa.path)
                o = client.opened.get(k)
                have = client.have.get(k)
                local = m.local_path(client, fa.path)
                if local is None:
                    continue
                if "s" in flags:
                    items.append((fa, o, have, local))
                    continue
                if o is None and "f" not in flags:
                    continue
                if o is not None and o.action in ("add", "branch", "delete"):
                    continue
                base = None
                if modelpaths.split_revision(arg)[1] and fa.rev is not None:
                    base = fa.rev
                elif o is not None:
                    base = fa.depot_file.rev(o.rev)
                elif have is not None:
                    base = fa.depot_file.rev(have[1])
                if base is None or base.deleted:
                    continue
                items.append((fa, o, base, local))
    if "s" in flags:
        return _diff_status(cmd, flags["s"], items, limit)
    count = 0
    for fa, o, base, local in items:
        if limit is not None and count >= limit:
            break
        count += 1
        cmd.info("==== %s#%d - %s ====" % (esc(fa.path), base.rev, local))
        handle = "diff"
        cmd.call(b"client-OpenDiff", [("path", local), ("handle", handle),
                                      ("type", client_type_code(base.type)),
                                      ("diffFlags", flags.get("d", ""))])
        data = base.content or b""
        for i in range(0, len(data), CHUNK):
            cmd.call(b"client-WriteDiff", [("handle", handle), ("data", data[i : i + CHUNK])])
        cmd.call(b"client-CloseDiff", [("handle", handle)])
    cmd.flush()
    if not items:
        cmd.message("NothingOpened" if "f" not in flags else "NoDiffs",
                    **({} if "f" not in flags else {"path": " ".join(todo)}))


def _diff_status(cmd, which, items, limit):
    """diff -sa, -sb, -sd, -se, -sl, -sr: workspace files by their state,
    asked of the client by digest."""
    m = cmd.model
    checks = []
    for fa, o, have, local in items:
        if which in ("d", "e") and (o is not None or have is None):
            continue
        if which in ("a", "b", "r") and (o is None or o.action not in ("edit", "integrate")):
            continue
        if which == "l" and have is None:
            continue
        rev = o.rev if o is not None else have[1]
        r = fa.depot_file.rev(rev) if fa.depot_file is not None else None
        if r is None or r.deleted:
            continue
        checks.append((local, r.type, r.content or b""))
    statuses = check_same(cmd, checks)
    count = 0
    for (local, ftype, content), status in zip(checks, statuses):
        if limit is not None and count >= limit:
            break
        if which == "l":
            word = {"same": "same", "missing": "missing"}.get(status, "diff")
            cmd.info("%s %s" % (word, local))
            count += 1
            continue
        want = {"d": status == "missing", "e": status == "exists", "r": status == "same",
                "a": status != "same", "b": status != "same"}[which]
        if want:
            count += 1
            cmd.info(local)
    if count == 0:
        cmd.message("NoDiffs", path="//%s/..." % cmd.session.client)
    cmd.flush()

