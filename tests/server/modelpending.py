"""The pending-changelist commands of the model depot.

"submit" by the server's protocol level: "-r" (reopen the submitted
files) came with level 13, "-R" (revert the unchanged files) with level 21
and "-f option" with level 22; a server below that level answers their use
with the command's usage error, as it does for any flag it does not know.
Everything else is the model's submit (modelops).

"opened -c N" of a numbered pending changelist lists its files on the
client the changelist belongs to, whichever client asks (the changelist's
page shows another client's changelist with its files); without -c, with
-C or -a, or for the default changelist, it is the model's opened
(modelfiles)."""

import re

import modelfiles
import modelops
from modelserver import CmdError

USAGE = "submit [-r -f option] [-c changelist# | -d description | -i] [file]"

# Each option and the first level that takes it.
SUBMIT_OPTION_LEVELS = (("r", 13), ("R", 21), ("f", 22))


def submit_flags_known(level, flags):
    """True when a server of level knows every option in flags."""
    return all(level >= since for flag, since in SUBMIT_OPTION_LEVELS if flag in flags)


def cmd_submit(cmd):
    flags, _ = cmd.options("rRf:c:d:i", USAGE)
    if not submit_flags_known(cmd.model.level, flags):
        raise CmdError("Usage", usage=USAGE)
    modelops.cmd_submit(cmd)


OPENED_USAGE = "opened [-a -c changelist# -C client -u user -m max] [file ...]"


def cmd_opened(cmd):
    flags, _ = cmd.options("ac:C:u:m:", OPENED_USAGE)
    number = flags.get("c")
    if number is not None and re.fullmatch(r"[0-9]+", number) and not ("a" in flags or "C" in flags):
        ch = cmd.model.change(number)
        if ch is not None and ch.pending:
            cmd.args = ["-C", ch.client] + list(cmd.args)
    modelfiles.cmd_opened(cmd)
