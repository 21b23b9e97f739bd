"""The command table of the model depot.

"locked" commands run whole while holding the model's lock; their output
goes out after the lock is released. "spec" commands do too, except that
with -i they ask the client for the form first and then take the lock
(the input function). "own" commands take the lock themselves, because
they talk with the client in between (file transfers, prompts, merges).
"""

import modelauth
import modelcontent
import modelfiles
import modelforms
import modelops
import modelpending
from modelserver import CmdError

LOCKED = {
    "info": modelforms.cmd_info,
    "depots": modelfiles.cmd_depots,
    "dirs": modelfiles.cmd_dirs,
    "files": modelfiles.cmd_files,
    "fstat": modelfiles.cmd_fstat,
    "where": modelfiles.cmd_where,
    "have": modelfiles.cmd_have,
    "opened": modelpending.cmd_opened,
    "changes": modelfiles.cmd_changes,
    "describe": modelfiles.cmd_describe,
    "filelog": modelfiles.cmd_filelog,
    "print": modelfiles.cmd_print,
    "annotate": modelfiles.cmd_annotate,
    "diff2": modelfiles.cmd_diff2,
    "users": modelforms.cmd_users,
    "clients": modelforms.cmd_clients,
    "labels": modelforms.cmd_labels,
    "branches": modelforms.cmd_branches,
    "groups": modelforms.cmd_groups,
    "counter": modelforms.cmd_counter,
    "counters": modelforms.cmd_counters,
    "jobs": modelforms.cmd_jobs,
    "fixes": modelforms.cmd_fixes,
    "fix": modelforms.cmd_fix,
    "add": modelops.cmd_add,
    "reopen": modelops.cmd_reopen,
    "lock": modelops.cmd_lock,
    "unlock": modelops.cmd_unlock,
    "labelsync": modelops.cmd_labelsync,
    "resolved": modelops.cmd_resolved,
    "integrated": modelcontent.cmd_integrated,
    "depot": modelcontent.cmd_depot,
    "help": modelcontent.cmd_help,
}

SPEC = {
    name: (modelforms.spec_command(kind), modelforms.spec_saver(kind))
    for name, kind in modelforms.SPEC_KINDS.items()
}
SPEC.update({
    "job": (modelforms.cmd_job, modelforms.job_input),
    "jobspec": (modelforms.cmd_jobspec, modelforms.jobspec_input),
    "change": (modelforms.cmd_change, modelforms.change_input),
})

OWN = {
    "edit": modelops.cmd_edit,
    "delete": modelops.cmd_delete,
    "revert": modelops.cmd_revert,
    "sync": modelops.cmd_sync,
    "submit": modelpending.cmd_submit,
    "integrate": modelops.cmd_integrate,
    "resolve": modelops.cmd_resolve,
    "diff": modelops.cmd_diff,
    "login": modelauth.cmd_login,
    "logout": modelauth.cmd_logout,
    "passwd": modelauth.cmd_passwd,
}

ALIASES = {"integ": "integrate", "clients": "clients", "workspace": "client",
           "workspaces": "clients", "changelist": "change", "changelists": "changes"}


def names():
    return sorted(set(LOCKED) | set(SPEC) | set(OWN))


def run(cmd):
    name = ALIASES.get(cmd.name, cmd.name)
    m = cmd.model
    if name in LOCKED:
        with m.lock:
            LOCKED[name](cmd)
        return
    if name in SPEC:
        show, take = SPEC[name]
        with m.lock:
            result = show(cmd)
        if isinstance(result, tuple) and result[0] == "input":
            cmd.flush()
            take(cmd, result[1])
        return
    if name in OWN:
        OWN[name](cmd)
        return
    raise CmdError("UnknownCommand")
