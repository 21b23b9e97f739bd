"""Commands of the model depot that read files and changelists: depots,
dirs, files, fstat, where, have, opened, changes, describe, filelog, print,
annotate and diff2. They run while the command holds the model's lock."""

import fnmatch

import modeldiff
import modelpaths
from modelhelp import (
    date_text,
    day_text,
    esc,
    need_client,
    resolve,
    truncate_desc,
    user_at_client,
)
from modelpaths import Pattern
from modelserver import CmdError
from modelstate import is_text_type, md5hex


# ---------------------------------------------------------------------------
# depots, dirs, files, where, have


def cmd_depots(cmd):
    m = cmd.model
    cmd.options("", "depots")
    for d in sorted(m.depots.values(), key=lambda d: m.key(d.name)):
        cmd.record(
            [("name", d.name), ("time", str(d.time)), ("type", d.type), ("map", d.map),
             ("desc", d.desc)],
            "Depot %s %s %s %s '%s'" % (d.name, day_text(d.time), d.type, d.map,
                                         d.desc.replace("\n", " ")),
        )


def _live_rev(m, cmd, f, high, deleted_too):
    n = m.rev_at(f, high, cmd.session)
    r = f.rev(n) if n else None
    if r is None or (r.deleted and not deleted_too):
        return None
    return r


def cmd_dirs(cmd):
    m = cmd.model
    flags, args = cmd.options("CDH", "dirs [-C -D -H] dir[revRange] ...")
    if not args:
        raise CmdError("Usage", usage="dirs [-C -D -H] dir[revRange] ...")
    client = m.client(cmd.session.client)
    if ("C" in flags or "H" in flags) and client is None:
        raise CmdError("NoSuchClient", client=cmd.session.client)
    for arg in args:
        pattern, low, high, syntax = m.parse_arg(arg, cmd.session)
        pat = Pattern(pattern, m.nocase)
        found = {}
        for f in m.files.values():
            if _live_rev(m, cmd, f, high, "D" in flags) is None:
                continue
            if "H" in flags and m.key(f.path) not in client.have:
                continue
            if syntax == "depot":
                if "C" in flags and m.depot_to_client(client, f.path) is None:
                    continue
                path = f.path
            else:
                path = m.depot_to_client(client, f.path)
                if path is None:
                    continue
            parts = path[2:].split("/")
            for n in range(1, len(parts)):
                d = "//" + "/".join(parts[:n])
                if pat.match(d) is not None:
                    out = d
                    if syntax == "local":
                        out = m.client_to_local(client, d)
                    found.setdefault(m.key(out), out)
        if not found:
            cmd.message("NoSuchFile", path=arg)
            continue
        for k in sorted(found):
            d = found[k]
            shown = d if syntax == "local" else esc(d)
            cmd.record([("dir", shown)], shown)


def file_line(r, path):
    return "%s#%d - %s change %d (%s)" % (esc(path), r.rev, r.action, r.change.number, r.type)


def each_revision(cmd, args, every, limit):
    """(FileArg, Revision) of path arguments: the revision at each one's
    specifier, or with every all the revisions of its range, newest
    first; at most limit of them."""
    count = 0
    for arg, files in resolve(cmd, args, include_opened=False, ranges=True):
        for fa in files:
            for r in list(reversed(fa.revs or [])) if every else [fa.rev]:
                if r is None:
                    continue
                if limit is not None and count >= limit:
                    return
                count += 1
                yield fa, r


def revision_fields(fa, r):
    return [("depotFile", esc(fa.path)), ("rev", str(r.rev)), ("change", str(r.change.number)),
            ("action", r.action), ("type", r.type), ("time", str(r.time))]


def cmd_files(cmd):
    flags, args = cmd.options("aAm:", "files [ -a -A -m max ] file[revRange] ...", need_args=True)
    for fa, r in each_revision(cmd, args, "a" in flags, cmd.limit(flags)):
        cmd.record(revision_fields(fa, r), file_line(r, fa.path))


def _where_lines(m, client, pattern, syntax):
    """(unmap, depot, client path) of the view lines that map a pattern."""
    view = client.view
    forward = syntax == "depot"
    out = []
    line = view.line_for(pattern, forward)
    if line is not None:
        if line.kind == "-":
            return []
        try:
            other = view.left_to_right(pattern) if forward else view.right_to_left(pattern)
        except modelpaths.PathError:
            other = None
        if other is not None:
            depot, cpath = (pattern, other) if forward else (other, pattern)
            for ex in view.lines:
                if ex.kind != "-":
                    continue
                side = ex.left if forward else ex.right
                lit = Pattern(side, m.nocase).prefix()
                if m.key(lit).startswith(m.key(Pattern(pattern, m.nocase).prefix())):
                    out.append((True, ex.left, ex.right))
            out.append((False, depot, cpath))
            return out
    # A pattern wider than the view: the lines under it.
    prefix = m.key(Pattern(pattern, m.nocase).prefix())
    for vl in view.lines:
        side = vl.left if forward else vl.right
        if m.key(side).startswith(prefix) and Pattern(pattern, m.nocase).match(side) is not None:
            out.append((vl.kind == "-", vl.left, vl.right))
    if out and all(u for u, _, _ in out):
        return []
    return out


def _client_paths(cmd, usage):
    """The client of a command and its path arguments, by default the
    whole client view."""
    flags, args = cmd.options("", usage)
    client = need_client(cmd, check_use=False)
    return client, args or ["//%s/..." % client.name]


def cmd_where(cmd):
    m = cmd.model
    client, args = _client_paths(cmd, "where [file ...]")
    for arg in args:
        pattern, low, high, syntax = m.parse_arg(arg, cmd.session)
        lines = _where_lines(m, client, pattern, syntax)
        if not lines:
            cmd.message("NotInView", path=arg)
            continue
        for unmap, depot, cpath in lines:
            local = m.client_to_local(client, cpath) or ""
            prefix = "-" if unmap else ""
            fields = [("depotFile", esc(depot)), ("clientFile", esc(cpath)), ("path", local)]
            if unmap:
                fields.insert(0, ("unmap", ""))
            cmd.record(fields, "%s%s %s%s %s%s" % (prefix, esc(depot), prefix, esc(cpath),
                                                   prefix, local))


def cmd_have(cmd):
    m = cmd.model
    client, args = _client_paths(cmd, "have [file ...]")
    for arg, files in resolve(cmd, args, include_opened=False, warn=False):
        shown = False
        for fa in files:
            h = client.have.get(m.key(fa.path))
            if h is None:
                continue
            shown = True
            cpath = m.depot_to_client(client, fa.path) or ""
            local = m.client_to_local(client, cpath) or ""
            cmd.record(
                [("depotFile", esc(fa.path)), ("clientFile", esc(cpath)), ("path", local),
                 ("haveRev", str(h[1]))],
                "%s#%d - %s" % (esc(fa.path), h[1], local),
            )
        if not shown:
            cmd.message("NoSuchFile", path=arg)


# ---------------------------------------------------------------------------
# fstat


def _attr_fields(r, flags, pattern):
    out = []
    if r is None or not ("a" in flags or "d" in flags):
        return out
    for name in sorted(r.attrs):
        if pattern and not fnmatch.fnmatchcase(name, pattern):
            continue
        value = r.attrs[name]
        if "a" in flags:
            out.append(("attr-" + name, value.hex().upper() if "e" in flags else value))
        if "d" in flags:
            out.append(("attrDigest-" + name, md5hex(value)))
    return out


def fstat_record(cmd, client, fa, r, oflags, attr_pattern, client_syntax):
    """The tagged fields of one file at revision r (None: no revision)."""
    m = cmd.model
    path = fa.path
    rec = [("depotFile", esc(path))]
    cpath = m.depot_to_client(client, path) if client is not None else None
    if cpath is not None:
        local = m.client_to_local(client, cpath) or ""
        if client_syntax:
            rec.append(("clientFile", esc(cpath)))
            rec.append(("path", local))
        else:
            rec.append(("clientFile", local))
        rec.append(("isMapped", ""))
    if r is not None:
        rec += [
            ("headAction", r.action),
            ("headType", r.type),
            ("headTime", str(r.time)),
            ("headRev", str(r.rev)),
            ("headChange", str(r.change.number)),
            ("headModTime", str(r.modtime if r.modtime is not None else r.time)),
        ]
    k = m.key(path)
    if client is not None:
        h = client.have.get(k)
        if h is not None:
            rec.append(("haveRev", str(h[1])))
        o = client.opened.get(k)
        if o is not None:
            rec += [
                ("action", o.action),
                ("change", str(o.change)),
                ("type", o.type),
                ("actionOwner", m.open_owner(client, o.change)),
            ]
            if o.action not in ("add", "branch"):
                rec.append(("workRev", str(o.rev)))
            if o.unresolved():
                rec.append(("unresolved", ""))
            elif o.integ:
                rec.append(("resolved", ""))
            if o.locked:
                rec.append(("ourLock", ""))
    others = [(c, o) for c, o in m.all_opens(path) if client is None or c is not client]
    if others:
        rec.append(("otherOpen", str(len(others))))
        for i, (c, o) in enumerate(others):
            rec.append(("otherOpen%d" % i, user_at_client(m.open_owner(c, o.change), c.name)))
            rec.append(("otherAction%d" % i, o.action))
            rec.append(("otherChange%d" % i, str(o.change)))
        locks = [(c, o) for c, o in others if o.locked]
        if locks:
            rec.append(("otherLock", ""))
            for i, (c, o) in enumerate(locks):
                rec.append(("otherLock%d" % i, user_at_client(m.open_owner(c, o.change), c.name)))
    if "l" in oflags and r is not None and r.content is not None:
        rec.append(("fileSize", str(r.size)))
        rec.append(("digest", r.digest))
    attr_rev = r
    if "h" in oflags and client is not None:
        h = client.have.get(k)
        if h is not None and fa.depot_file is not None:
            attr_rev = fa.depot_file.rev(h[1])
    rec += _attr_fields(attr_rev, oflags, attr_pattern)
    return rec


def cmd_fstat(cmd):
    m = cmd.model
    usage = "fstat [-C -P -W -Ol -Oa -Od -Oe -Of -Oh -A pattern -Ru -m max] file[rev] ..."
    flags, args = cmd.options("CPWO:A:R:m:F:T:", usage, need_args=True)
    oflags = flags.get("O", "")
    rflags = flags.get("R", "")
    limit = cmd.limit(flags)
    client = m.client(cmd.session.client)
    if ("C" in flags or "W" in flags or "u" in rflags) and client is None:
        raise CmdError("NoSuchClient", client=cmd.session.client)
    count = 0
    for arg, files in resolve(cmd, args, limit_to_client="C" in flags,
                              warn=not ("W" in flags or rflags)):
        shown = 0
        for fa in files:
            o = client.opened.get(m.key(fa.path)) if client is not None else None
            if ("W" in flags or "o" in rflags) and o is None:
                continue
            if "u" in rflags and (o is None or not o.unresolved()):
                continue
            if "C" in flags and m.depot_to_client(client, fa.path) is None:
                continue
            revs = [fa.rev]
            if "f" in oflags and fa.depot_file is not None and fa.rev is not None:
                revs = list(reversed(fa.depot_file.revs[: fa.rev.rev]))
            for r in revs:
                if limit is not None and count >= limit:
                    return
                count += 1
                shown += 1
                cmd.tag(fstat_record(cmd, client, fa, r, oflags, flags.get("A"), "P" in flags))
        if not shown and files and not ("W" in flags or rflags):
            cmd.message("NotInView", path=arg)


# ---------------------------------------------------------------------------
# opened


def cmd_opened(cmd):
    m = cmd.model
    usage = "opened [-a -c changelist# -C client -u user -m max] [file ...]"
    flags, args = cmd.options("ac:C:u:m:", usage)
    limit = cmd.limit(flags)
    if "a" in flags:
        clients = sorted(m.clients.values(), key=lambda c: m.key(c.name))
    else:
        name = flags.get("C", cmd.session.client)
        c = m.client(name)
        if c is None:
            raise CmdError("NoSuchClient", client=name)
        clients = [c]
    change = flags.get("c")
    if change is not None and change != "default":
        change = cmd.number(change)
    pats = []
    for arg in args:
        pattern, low, high, syntax = m.parse_arg(arg, cmd.session)
        pats.append((Pattern(pattern, m.nocase), syntax))
    own = m.client(cmd.session.client)
    count = 0
    for c in clients:
        for k in sorted(c.opened):
            o = c.opened[k]
            if change is not None and o.change != change:
                continue
            user = m.open_owner(c, o.change)
            if "u" in flags and not m.same(user, flags["u"]):
                continue
            if pats:
                ok = False
                for pat, syntax in pats:
                    if syntax == "depot":
                        ok = pat.match(o.path) is not None
                    else:
                        cp = m.depot_to_client(own, o.path) if own is not None else None
                        ok = cp is not None and pat.match(cp) is not None
                    if ok:
                        break
                if not ok:
                    continue
            if limit is not None and count >= limit:
                return
            count += 1
            cpath = m.depot_to_client(c, o.path) or ""
            rev = "none" if o.action in ("add", "branch") and o.rev == 0 else str(o.rev)
            fields = [("depotFile", esc(o.path)), ("clientFile", esc(cpath)), ("rev", rev)]
            h = c.have.get(k)
            if h is not None:
                fields.append(("haveRev", str(h[1])))
            fields += [("action", o.action), ("change", str(o.change)), ("type", o.type),
                       ("user", user), ("client", c.name)]
            if o.locked:
                fields.append(("ourLock", ""))
            line = "%s#%s - %s %s (%s)" % (
                esc(o.path), rev, o.action,
                "default change" if o.change == "default" else "change %d" % o.change, o.type)
            if c is not own or "a" in flags:
                line += " by %s@%s" % (user, c.name)
            if o.locked:
                line += " *locked*"
            cmd.record(fields, line)
    if count == 0:
        if args:
            for arg in args:
                cmd.message("NotOpened", path=arg)
        else:
            cmd.message("NothingOpened")


# ---------------------------------------------------------------------------
# changes and describe


def change_paths_filter(cmd, args, include_integ):
    """For path arguments: the numbers of the submitted changes that touch
    the files inside their ranges, and the depot patterns (for pending
    changes)."""
    m = cmd.model
    numbers = set()
    patterns = []
    for arg in args:
        paths, low, high, syntax, pattern = m.match_files(arg, cmd.session, include_opened=False)
        patterns.append(Pattern(pattern, m.nocase) if syntax == "depot" else None)
        if syntax != "depot":
            patterns[-1] = ("client", Pattern(pattern, m.nocase))
        for path in paths:
            f = m.file(path)
            for r in m.revs_in_range(f, low, high, cmd.session):
                numbers.add(r.change.number)
                if include_integ:
                    _integ_sources(m, r, numbers, set())
    return numbers, patterns


def _integ_sources(m, r, numbers, seen):
    for how, other, srev, erev, reverse in r.integ:
        if reverse or (other, erev) in seen:
            continue
        seen.add((other, erev))
        f = m.file(other)
        if f is None:
            continue
        for n in range(srev, erev + 1):
            src = f.rev(n)
            if src is not None:
                numbers.add(src.change.number)
                _integ_sources(m, src, numbers, seen)


def change_files(m, ch):
    """The files of a change: (path, rev, action, type, Revision or None)."""
    if not ch.pending:
        out = []
        for path, rev in ch.files:
            r = m.file(path).rev(rev)
            out.append((path, rev, r.action, r.type, r))
        return out
    c = m.client(ch.client)
    out = []
    if c is not None:
        for k in sorted(c.opened):
            o = c.opened[k]
            if o.change == ch.number:
                out.append((o.path, o.rev, o.action, o.type, None))
    return out


def cmd_changes(cmd):
    """The changes newest first; given paths, each path's changes in turn
    (a change under two paths is listed under each), -m counting per
    path."""
    usage = "changes [-i -l -L -t -m max -s status -u user -c client] [file[revRange] ...]"
    flags, args = cmd.options("ilLtm:s:u:c:", usage)
    limit = cmd.limit(flags)
    status = flags.get("s")
    if status is not None and status not in ("pending", "submitted", "shelved"):
        raise CmdError("Usage", usage=usage)
    if not args:
        _changes_list(cmd, flags, limit, None, None)
        return
    for arg in args:
        numbers, patterns = change_paths_filter(cmd, [arg], "i" in flags)
        _changes_list(cmd, flags, limit, numbers, patterns)


def _changes_list(cmd, flags, limit, numbers, patterns):
    """The changes that pass the flags' filters (and, with numbers, touch
    one path argument), newest first."""
    m = cmd.model
    status = flags.get("s")
    count = 0
    for number in sorted(m.changes, reverse=True):
        ch = m.changes[number]
        if status is not None and ch.status != status:
            continue
        if "u" in flags and not m.same(ch.user, flags["u"]):
            continue
        if "c" in flags and not m.same(ch.client, flags["c"]):
            continue
        if numbers is not None:
            if ch.pending:
                if not _pending_matches(cmd, ch, patterns):
                    continue
            elif number not in numbers:
                continue
        if limit is not None and count >= limit:
            break
        count += 1
        _change_record(cmd, flags, ch)


def _change_record(cmd, flags, ch):
    desc = truncate_desc(ch.desc, "l" in flags or "L" in flags)
    when = date_text(ch.time) if "t" in flags else day_text(ch.time)
    line = "Change %d on %s by %s@%s %s'%s'" % (
        ch.number, when, ch.user, ch.client, "*pending* " if ch.pending else "",
        desc if "l" in flags else desc.replace("\n", " "))
    cmd.record(
        [("change", str(ch.number)), ("time", str(ch.time)), ("user", ch.user),
         ("client", ch.client), ("status", ch.status), ("changeType", "public"),
         ("desc", desc)],
        line,
    )


def _pending_matches(cmd, ch, patterns):
    m = cmd.model
    for path, rev, action, ftype, r in change_files(m, ch):
        for p in patterns:
            if isinstance(p, tuple):
                cp = m.depot_to_client(m.client(cmd.session.client), path)
                if cp is not None and p[1].match(cp) is not None:
                    return True
            elif p.match(path) is not None:
                return True
    return False


def cmd_describe(cmd):
    m = cmd.model
    usage = "describe [-d<flags> -s] changelist# ..."
    flags, args = cmd.options("d=sS", usage, need_args=True)
    for arg in args:
        number = cmd.number(arg)
        ch = m.change(number)
        if ch is None:
            cmd.message("NoSuchChange", change=arg)
            continue
        files = change_files(m, ch)
        fixes = [fx for fx in m.fixes if fx.change == number]
        rec = [("change", str(number)), ("user", ch.user), ("client", ch.client),
               ("time", str(ch.time)), ("desc", ch.desc), ("status", ch.status),
               ("changeType", "public")]
        for i, (path, rev, action, ftype, r) in enumerate(files):
            rec += [("depotFile%d" % i, esc(path)), ("action%d" % i, action),
                    ("type%d" % i, ftype), ("rev%d" % i, str(rev))]
            if r is not None and r.content is not None:
                rec += [("fileSize%d" % i, str(r.size)), ("digest%d" % i, r.digest)]
        for i, fx in enumerate(fixes):
            rec += [("job%d" % i, fx.job), ("jobstat%d" % i, fx.status)]
        diffs = b""
        if "s" not in flags and not ch.pending:
            diffs = _describe_diffs(m, files, flags.get("d", ""))
        if cmd.tagged:
            cmd.tag(rec)
            if diffs:
                cmd.text(diffs)
            continue
        lines = ["Change %d by %s@%s on %s%s" % (number, ch.user, ch.client, date_text(ch.time),
                                                  " *pending*" if ch.pending else ""), ""]
        lines += ["\t" + x for x in ch.desc.rstrip("\n").split("\n")] + [""]
        if fixes:
            lines += ["Jobs fixed ...", ""]
            for fx in fixes:
                lines += ["%s on %s by %s *%s*" % (fx.job, day_text(fx.time), fx.user, fx.status), ""]
        lines += ["Affected files ..." if not ch.pending else "Affected files ...", ""]
        for path, rev, action, ftype, r in files:
            lines.append("... %s#%d %s" % (esc(path), rev, action))
        for line in lines:
            cmd.info(line)
        if diffs:
            cmd.info("")
            cmd.info("Differences ...")
            cmd.info("")
            cmd.text(diffs)


def _describe_diffs(m, files, dflags):
    out = []
    for path, rev, action, ftype, r in files:
        if r is None or action not in ("edit", "integrate") or rev < 2:
            continue
        prev = m.file(path).rev(rev - 1)
        out.append(b"==== %s#%d (%s) ====\n\n" % (esc(path).encode(), rev, ftype.encode()))
        if not is_text_type(ftype):
            continue
        out.append(modeldiff.diff(prev.content or b"", r.content or b"", dflags))
        out.append(b"\n")
    return b"".join(out)


# ---------------------------------------------------------------------------
# filelog


def _filelog_record(cmd, f, top, flags, limit):
    m = cmd.model
    rec = [("depotFile", esc(f.path))]
    lines = [esc(f.path)]
    revs = list(reversed(f.revs[:top]))
    if limit is not None:
        revs = revs[:limit]
    full = "l" in flags or "L" in flags
    for i, r in enumerate(revs):
        desc = truncate_desc(r.change.desc, full)
        rec += [("rev%d" % i, str(r.rev)), ("change%d" % i, str(r.change.number)),
                ("action%d" % i, r.action), ("type%d" % i, r.type), ("time%d" % i, str(r.time)),
                ("user%d" % i, r.change.user), ("client%d" % i, r.change.client),
                ("desc%d" % i, desc)]
        if r.content is not None:
            rec += [("fileSize%d" % i, str(r.size)), ("digest%d" % i, r.digest)]
        when = date_text(r.time) if "t" in flags else day_text(r.time)
        lines.append("... #%d change %d %s on %s by %s@%s (%s) '%s'" % (
            r.rev, r.change.number, r.action, when, r.change.user, r.change.client, r.type,
            desc.replace("\n", " ") if not full else desc))
        for j, (how, other, srev, erev, reverse) in enumerate(r.integ):
            start = "#none" if srev <= 1 and not reverse else "#%d" % (srev - 1)
            if reverse:
                start = "#%d" % (srev - 1) if srev > 1 else "#none"
            rec += [("how%d,%d" % (i, j), how), ("file%d,%d" % (i, j), esc(other)),
                    ("srev%d,%d" % (i, j), start), ("erev%d,%d" % (i, j), "#%d" % erev)]
            span = "#%d" % erev if srev == erev or start == "#none" else "#%d,#%d" % (srev, erev)
            lines.append("... ... %s %s%s" % (how, esc(other), span))
    return rec, lines


def cmd_filelog(cmd):
    m = cmd.model
    usage = "filelog [-i -h -l -L -t -m max -s] file[revRange] ..."
    flags, args = cmd.options("ihlLtm:s", usage, need_args=True)
    limit = cmd.limit(flags)
    for arg, files in resolve(cmd, args, include_opened=False, ranges=True):
        for fa in files:
            if fa.depot_file is None or fa.rev is None:
                continue
            todo = [(fa.depot_file, fa.rev.rev)]
            seen = set()
            while todo:
                f, top = todo.pop(0)
                if (m.key(f.path), top) in seen:
                    continue
                seen.add((m.key(f.path), top))
                rec, lines = _filelog_record(cmd, f, top, flags, limit)
                if cmd.tagged:
                    cmd.tag(rec)
                else:
                    for line in lines:
                        cmd.info(line)
                if "i" in flags or "h" in flags:
                    for r in f.revs[:top]:
                        for how, other, srev, erev, reverse in r.integ:
                            if not reverse and how in ("branch from", "copy from"):
                                src = m.file(other)
                                if src is not None:
                                    todo.append((src, erev))


# ---------------------------------------------------------------------------
# print and annotate

CHUNK = 64 * 1024


def send_content(cmd, r):
    data = r.content or b""
    send = cmd.text if is_text_type(r.type) else cmd.binary
    for i in range(0, len(data), CHUNK):
        send(data[i : i + CHUNK])


def cmd_print(cmd):
    flags, args = cmd.options("aqm:", "print [-a -q -m max] file[revRange] ...", need_args=True)
    for fa, r in each_revision(cmd, args, "a" in flags, cmd.limit(flags)):
        if "q" not in flags:
            fields = revision_fields(fa, r)
            if r.content is not None:
                fields.append(("fileSize", str(r.size)))
            cmd.record(fields, file_line(r, fa.path))
        if not r.deleted:
            send_content(cmd, r)


def cmd_annotate(cmd):
    m = cmd.model
    usage = "annotate [-a -c -i -q -d<flags>] file[revRange] ..."
    flags, args = cmd.options("aciqd=", usage, need_args=True)
    for arg, files in resolve(cmd, args, include_opened=False, ranges=True):
        for fa in files:
            if fa.rev is None or fa.rev.deleted:
                continue
            f = fa.depot_file
            top = fa.rev.rev
            versions = []
            if "i" in flags and f.revs and f.revs[0].integ:
                how, other, srev, erev, reverse = f.revs[0].integ[0]
                src = m.file(other)
                if src is not None and not reverse:
                    for r in src.revs[:erev]:
                        versions.append((r.change.number if "c" in flags else r.rev, r.content))
            for r in f.revs[:top]:
                versions.append((r.change.number if "c" in flags else r.rev, r.content))
            top_label = fa.rev.change.number if "c" in flags else top
            low_label = None
            if fa.revs:
                first = fa.revs[0]
                low_label = first.change.number if "c" in flags else first.rev
            if "q" not in flags:
                cmd.record(revision_fields(fa, fa.rev), file_line(fa.rev, fa.path))
            for ln in modeldiff.annotate(versions, flags.get("d", "")):
                upper = top_label if ln.upper is None else ln.upper
                if ln.upper is not None and "a" not in flags:
                    continue
                if "a" in flags and low_label is not None and upper < low_label:
                    continue
                data = ln.data
                if cmd.tagged:
                    cmd.tag([("lower", str(ln.lower)), ("upper", str(upper)), ("data", data)])
                else:
                    head = ("%s-%s" % (ln.lower, upper)) if "a" in flags else str(ln.lower)
                    cmd.info(head + ": " + data.decode("utf-8", "surrogateescape").rstrip("\r\n"))


# ---------------------------------------------------------------------------
# diff2


def _side(r):
    return None if r is None or r.deleted else r


def _diff_pair(cmd, left, right, flags):
    """Writes one pair of diff2: left and right are (path, Revision) or None."""
    lr = _side(left[1]) if left else None
    rr = _side(right[1]) if right else None
    if lr is None and rr is None:
        return
    if lr is None:
        status = "right only"
    elif rr is None:
        status = "left only"
    elif lr.content == rr.content:
        status = "identical" if lr.type == rr.type else "types"
    else:
        status = "content"
    if "q" in flags and status == "identical":
        return
    fields = [("status", status)]
    if lr is not None:
        fields += [("depotFile", esc(left[0])), ("rev", str(lr.rev)), ("type", lr.type)]
    if rr is not None:
        fields += [("depotFile2", esc(right[0])), ("rev2", str(rr.rev)), ("type2", rr.type)]
    lt = "%s#%d (%s)" % (esc(left[0]), lr.rev, lr.type) if lr is not None else "< none >"
    rt = "%s#%d (%s)" % (esc(right[0]), rr.rev, rr.type) if rr is not None else "<none>"
    cmd.record(fields, "==== %s - %s ==== %s" % (lt, rt, status))
    if status != "content" or "q" in flags:
        return
    if is_text_type(lr.type) and is_text_type(rr.type):
        names = ("%s#%d" % (esc(left[0]), lr.rev), "%s#%d" % (esc(right[0]), rr.rev))
        out = modeldiff.diff(lr.content or b"", rr.content or b"", flags.get("d", ""), names)
        if out:
            cmd.text(out)
    else:
        cmd.message("DiffFilesDiffer")


def cmd_diff2(cmd):
    m = cmd.model
    usage = "diff2 [-d<flags> -q -t -u] [-b branch [-r]] file1 file2"
    flags, args = cmd.options("d=qtub:r", usage)
    if "b" in flags:
        return _diff2_branch(cmd, flags, args)
    if len(args) != 2:
        raise CmdError("Usage", usage=usage)
    a, b = args
    pa, la, ha, sa = m.parse_arg(a, cmd.session)
    pb, lb, hb, sb = m.parse_arg(b, cmd.session)
    client = m.client(cmd.session.client)
    if sa != "depot":
        pa = m.client_to_depot(client, pa) or pa
    if sb != "depot":
        pb = m.client_to_depot(client, pb) or pb
    wa, wb = modelpaths.wildcards(pa), modelpaths.wildcards(pb)
    if sorted(wa) != sorted(wb):
        raise CmdError("WildMismatch", arg=a, arg2=b)
    if not wa:
        fa, fb = m.file(pa), m.file(pb)
        ra = fa.rev(m.rev_at(fa, ha, cmd.session)) if fa else None
        rb = fb.rev(m.rev_at(fb, hb, cmd.session)) if fb else None
        if _side(ra) is None and _side(rb) is None:
            cmd.message("NoSuchFile", path=a)
            return
        _diff_pair(cmd, (pa, ra) if fa else None, (pb, rb) if fb else None, flags)
        return
    pat_a, pat_b = Pattern(pa, m.nocase), Pattern(pb, m.nocase)
    pairs = {}
    for f in m.files.values():
        va = pat_a.match(f.path)
        if va is not None:
            other = modelpaths.substitute(pb, pat_a.wilds, va)
            r = f.rev(m.rev_at(f, ha, cmd.session))
            pairs.setdefault(m.key(f.path), [None, None])[0] = (f.path, r)
            pairs[m.key(f.path)].append(other)
        vb = pat_b.match(f.path)
        if vb is not None:
            back = modelpaths.substitute(pa, pat_b.wilds, vb)
            r = f.rev(m.rev_at(f, hb, cmd.session))
            entry = pairs.setdefault(m.key(back), [None, None])
            entry[1] = (f.path, r)
    shown = False
    for k in sorted(pairs):
        left, right = pairs[k][0], pairs[k][1]
        if _side(left[1] if left else None) is None and _side(right[1] if right else None) is None:
            continue
        shown = True
        _diff_pair(cmd, left, right, flags)
    if not shown:
        cmd.message("NoSuchFile", path=a)


def _diff2_branch(cmd, flags, args):
    m = cmd.model
    b = m.get(m.branches, flags["b"])
    if b is None:
        raise CmdError("NoSuchBranch", branch=flags["b"])
    pairs = {}
    restrict = [Pattern(m.parse_arg(a, cmd.session)[0], m.nocase) for a in args]
    for f in m.files.values():
        try:
            target = b.view.left_to_right(f.path)
        except modelpaths.PathError:
            target = None
        if target is not None:
            pairs.setdefault(m.key(target), [None, None, target])[0] = (f.path, f.head())
        try:
            source = b.view.right_to_left(f.path)
        except modelpaths.PathError:
            source = None
        if source is not None:
            entry = pairs.setdefault(m.key(f.path), [None, None, f.path])
            entry[1] = (f.path, f.head())
    shown = False
    for k in sorted(pairs):
        left, right, target = pairs[k]
        if restrict and not any(p.match(target) is not None for p in restrict):
            continue
        if "r" in flags:
            left, right = right, left
        if _side(left[1] if left else None) is None and _side(right[1] if right else None) is None:
            continue
        shown = True
        _diff_pair(cmd, left, right, flags)
    if not shown:
        cmd.message("NoDiffs", path=flags["b"])
