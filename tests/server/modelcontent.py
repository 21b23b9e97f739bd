"""Read-only commands of the model depot that the web's command bar and
URL commands run: "integrated" (the integration records of files),
"depot -o" (a depot's form) and "help" (the list of commands, or one
command's usage line)."""

from modelfiles import each_revision
from modelhelp import date_text, esc
from modelserver import CmdError


def cmd_integrated(cmd):
    """The integrations into the named files, one record per source range
    (only the "from" kinds: "into" records are their reverses)."""
    flags, args = cmd.options("rb:m:", "integrated [ -r -b branch ] file ...", need_args=True)
    reverse = "r" in flags
    for fa, r in each_revision(cmd, args, True, cmd.limit(flags)):
        for how, other, start, end, is_reverse in r.integ:
            if is_reverse != reverse:
                continue
            fields = [
                ("toFile", esc(fa.path)), ("startToRev", "#%d" % (r.rev - 1)),
                ("endToRev", "#%d" % r.rev), ("fromFile", esc(other)),
                ("startFromRev", "#%d" % (start - 1 if start else 0)),
                ("endFromRev", "#%d" % end), ("how", how), ("change", str(r.change.number)),
            ]
            line = "%s#%d - %s %s#%d,#%d" % (esc(fa.path), r.rev, how, esc(other),
                                            start if start else 1, end)
            cmd.record(fields, line)


def cmd_depot(cmd):
    """"depot -o NAME": the form of a depot; anything else changes the
    depot list, which the model does not do."""
    m = cmd.model
    flags, args = cmd.options("od", "depot [ -o | -d ] name")
    if "o" not in flags or len(args) != 1:
        raise CmdError("Usage", usage="depot -o name")
    d = m.get(m.depots, args[0])
    if d is None:
        raise CmdError("Usage", usage="depot -o name")
    cmd.record(
        [("Depot", d.name), ("Owner", d.owner or cmd.session.user), ("Date", date_text(d.time)),
         ("Description", d.desc), ("Type", d.type), ("Map", d.map)],
        "Depot:\t%s\n\nType:\t%s\n\nMap:\t%s\n" % (d.name, d.type, d.map),
    )


def cmd_help(cmd):
    """Without arguments the commands the model serves; with a command its
    usage line."""
    flags, args = cmd.options("", "help [ command ... ]")
    import modelcmds  # the table imports this module

    known = modelcmds.names()
    if not args:
        cmd.info("Commands served:")
        for name in known:
            cmd.info("\t" + name)
        return
    for name in args:
        if modelcmds.ALIASES.get(name, name) in known:
            cmd.info("%s -- a command of the model depot." % name)
        else:
            cmd.info("No help for %s." % name)
