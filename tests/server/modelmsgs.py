"""The messages of the model depot: severity, generic code and format.

Generic codes follow the classes that the web panes tell apart: 1 usage
and login, 2 unknown objects, 4 refused or illegal requests and password
problems, 17 nothing to act on (warnings), 33 to 38 faults, 36 the
password (Q9PASSWD) problems. Server messages use area 7; the form and
wildcard messages keep the ids of the client library's catalogue
(area 4).
"""

from scenario import error_code

EMPTY, INFO, WARN, FAILED, FATAL = 0, 1, 2, 3, 4

# name: (severity, generic, format)
_SERVER = [
    # usage and commands
    ("UnknownCommand", FAILED, 1, "Unknown command.  Try 'q9 help' for info."),
    ("Usage", FAILED, 1, "Usage: %usage%"),
    ("BadOption", FAILED, 1, "Invalid option: %option%."),
    ("MissingArgs", FAILED, 1, "Missing/wrong number of arguments."),
    ("BadNumber", FAILED, 1, "'%value%' is not a valid number."),
    # security
    ("PasswordUnset", FAILED, 36, "Quorvant password (Q9PASSWD) invalid or unset."),
    ("LoginNeeded", FAILED, 1,
     "Your session has expired or you are not logged in; please run 'q9 login'."),
    ("PasswordInvalid", FAILED, 4, "Password invalid."),
    ("PasswordMismatch", FAILED, 4, "Passwords don't match."),
    ("PasswordEmpty", FAILED, 4, "Password should be at least one character long."),
    ("UnicodeOnly", FAILED, 2, "Unicode server permits only unicode enabled clients."),
    ("UnicodeRefused", FAILED, 2, "Unicode clients require a unicode enabled server."),
    ("LoggedIn", INFO, 0, "User %user% logged in."),
    ("LoggedOut", INFO, 0, "User %user% logged out."),
    ("TicketStatus", INFO, 0, "User %user% ticket expires in %hours% hours %minutes% minutes."),
    ("NotLoggedIn", FAILED, 4, "User %user% was not logged in."),
    ("PasswordUpdated", INFO, 0, "Password updated."),
    ("PasswordNotSet", INFO, 0, "Password deleted."),
    ("NoPassword", FAILED, 4, "User %user% has no password set."),
    ("NotYourTicket", FAILED, 6, "You don't have permission for this operation."),
    # objects
    ("NoSuchUser", FAILED, 2, "User %user% doesn't exist."),
    ("NoSuchClient", FAILED, 2, "Client '%client%' unknown - use 'client' command to create it."),
    ("NoSuchLabel", FAILED, 2, "Label '%label%' doesn't exist."),
    ("NoSuchBranch", FAILED, 2, "Branch '%branch%' doesn't exist."),
    ("NoSuchJob", FAILED, 2, "Job '%job%' doesn't exist."),
    ("NoSuchGroup", FAILED, 2, "No such group '%group%'."),
    ("NoSuchDepot", FAILED, 2, "Depot '%depot%' doesn't exist."),
    ("NoSuchChange", FAILED, 2, "Change %change% unknown."),
    ("NoSuchCounter", FAILED, 2, "No such counter '%counter%'."),
    ("ChangeNotPending", FAILED, 4, "Change %change% is already committed."),
    ("ChangeNotYours", FAILED, 4, "Change %change% belongs to user %user%."),
    ("ChangeNotThisClient", FAILED, 4, "Change %change% belongs to client %client%."),
    ("ChangeHasFiles", FAILED, 4,
     "Change %change% has %count% open file(s) associated with it and can't be deleted."),
    ("ChangeHasFixes", FAILED, 4,
     "Change %change% has %count% fixes associated with it and can't be deleted."),
    ("ChangeCreated", INFO, 0, "Change %change% created."),
    ("ChangeCreatedFiles", INFO, 0, "Change %change% created with %count% open file(s)."),
    ("ChangeUpdated", INFO, 0, "Change %change% updated."),
    ("ChangeUpdatedFiles", INFO, 0, "Change %change% updated, adding %count% file(s)."),
    ("ChangeDeleted", INFO, 0, "Change %change% deleted."),
    ("ChangeDescMissing", FAILED, 4, "Change description missing.  You must enter one."),
    ("ChangeFieldRO", FAILED, 4, "Can't change field '%field%' of a submitted changelist."),
    ("SpecSaved", INFO, 0, "%type% %name% saved."),
    ("SpecNotChanged", INFO, 0, "%type% %name% not changed."),
    ("SpecDeleted", INFO, 0, "%type% %name% deleted."),
    ("SpecLocked", FAILED, 4, "Locked %type% '%name%' owned by '%owner%'; use -f to force update."),
    ("SpecNameMismatch", FAILED, 4, "%type% name '%name%' doesn't match the name in the form."),
    ("SpecNameInvalid", FAILED, 4, "Invalid name '%name%'."),
    ("SpecNameNumeric", FAILED, 4, "Purely numeric name '%name%' not allowed."),
    ("ClientHasOpened", FAILED, 4,
     "Client %client% has files opened.  To delete the client, revert any opened files first."),
    ("ClientRootMissing", FAILED, 4, "Client root missing."),
    ("DepotMissing", FAILED, 4, "Mapping '%path%' is not under '//%depot%/...'."),
    ("BadViewLine", FAILED, 1, "Bad view line '%line%'."),
    ("BadViewPath", FAILED, 1, "Path '%path%' must start with '//'."),
    ("NoEndQuote", FAILED, 1, "No matching end quote in '%value%'."),
    ("JobCreated", INFO, 0, "Job %job% saved."),
    ("JobNotChanged", INFO, 0, "Job %job% not changed."),
    ("JobDeleted", INFO, 0, "Job %job% deleted."),
    ("JobHasFixes", FAILED, 4, "Job %job% has %count% fixes associated with it and can't be deleted."),
    ("JobNameMissing", FAILED, 4, "Missing required field 'Job'."),
    ("JobspecSaved", INFO, 0, "Spec jobspec saved."),
    ("JobspecBad", FAILED, 4, "Bad jobspec: %reason%"),
    ("BadJobView", FAILED, 1, "Syntax error in job view '%expr%': %reason%."),
    ("UnknownJobField", FAILED, 1, "Unknown field name '%field%' in job view."),
    ("CounterValue", INFO, 0, "Counter %counter% set."),
    ("CounterReadOnly", FAILED, 4, "Counter '%counter%' can't be set by this command."),
    # paths and revisions
    ("BadRevision", FAILED, 1, "Invalid revision specifier '%rev%'."),
    ("BadPath", FAILED, 1, "Invalid path '%path%'."),
    ("NoRangeAllowed", FAILED, 1, "Revision range '%rev%' not allowed here."),
    ("MustReferToClient", FAILED, 2, "%path% - must refer to client '%client%'."),
    ("NotUnderRoot", FAILED, 2, "Path '%path%' is not under client's root '%root%'."),
    ("NoClientRoot", FAILED, 2, "Client '%client%' has no root; local paths can't be used."),
    ("NotInView", WARN, 17, "%path% - file(s) not in client view."),
    ("NoSuchFile", WARN, 17, "%path% - no such file(s)."),
    ("NoSuchFileRev", WARN, 17, "%path% - no file(s) at that revision."),
    ("NotOpened", WARN, 17, "%path% - file(s) not opened on this client."),
    ("NothingOpened", WARN, 17, "File(s) not opened on this client."),
    ("NotOpenedAnywhere", WARN, 17, "%path% - file(s) not opened anywhere."),
    ("UpToDate", WARN, 17, "%path% - file(s) up-to-date."),
    ("NoSuchChangeFiles", WARN, 17, "No files in change %change%."),
    ("NoNeedResolve", WARN, 17, "%path% - no file(s) to resolve."),
    ("NoFixes", WARN, 17, "%path% - no fixes."),
    ("NoJobs", WARN, 17, "No such job(s)."),
    ("NoDiffs", WARN, 17, "%path% - no differing files."),
    ("NoIntegrate", WARN, 17, "%path% - no target file(s) in both client and branch view."),
    ("AllIntegrated", WARN, 17, "%path% - all revision(s) already integrated."),
    ("NoLabelFiles", WARN, 17, "%path% - no such file(s) in label."),
    ("NoFilesSync", WARN, 17, "%path% - no such file(s)."),
    # opening files
    ("Opened", INFO, 0, "%depotFile%#%rev% - opened for %action%"),
    ("OpenedAdd", INFO, 0, "%depotFile%#%rev% - opened for add"),
    ("AlreadyOpened", WARN, 17, "%depotFile% - currently opened for %action%"),
    ("AlsoOpened", INFO, 0, "%depotFile% - also opened by %user%@%client%"),
    ("CantAddExisting", WARN, 17, "%depotFile% - can't add existing file"),
    ("CantAddWildcard", FAILED, 1,
     "%path% - can't add filenames with wildcards [@#%*] in them.  Use -f option to force add."),
    ("CantAddEllipsis", FAILED, 1,
     "%path% - can't add filenames containing the ellipsis wildcard (...)."),
    ("NotOnClient", WARN, 17, "%depotFile% - file(s) not on client."),
    ("LoginNotNeeded", INFO, 0, "'login' not necessary, no password set for this user."),
    ("CantEditDeleted", WARN, 17, "%depotFile% - can't edit (already deleted)"),
    ("CantDeleteDeleted", WARN, 17, "%depotFile% - can't delete (already deleted)"),
    ("ExclusiveOpen", FAILED, 4,
     "%depotFile% - can't %action% exclusive file already opened by %user%@%client%"),
    ("FileLocked", FAILED, 4, "%depotFile% - locked by %user%@%client%"),
    ("ReopenedChange", INFO, 0, "%depotFile%#%rev% - reopened; change %change%"),
    ("ReopenedType", INFO, 0, "%depotFile%#%rev% - reopened; type %type%"),
    ("ReopenedNothing", INFO, 0, "%depotFile%#%rev% - nothing changed"),
    ("Reverted", INFO, 0, "%depotFile%#%rev% - was %action%, reverted"),
    ("RevertedAdd", INFO, 0, "%depotFile%#none - was add, abandoned"),
    ("Locking", INFO, 0, "%depotFile% - locking"),
    ("Unlocking", INFO, 0, "%depotFile% - unlocking"),
    ("AlreadyLocked", WARN, 17, "%depotFile% - already locked"),
    ("NotLocked", WARN, 17, "%depotFile% - already unlocked"),
    ("LockedByOther", FAILED, 4, "%depotFile% - already locked by %user%@%client%"),
    ("UnlockNotYours", FAILED, 4, "%depotFile% - locked by %user%@%client%; use -f to force unlock"),
    ("ChangeDefault", FAILED, 4, "Can't use the default changelist here."),
    ("BadFileType", FAILED, 1, "Invalid file type '%type%'."),
    ("ClientLocked", FAILED, 4, "Locked client '%client%' can only be used by owner '%owner%'."),
    ("WrongClientHost", FAILED, 4,
     "Client '%client%' can only be used from host '%host%'."),
    # sync
    ("SyncAdded", INFO, 0, "%depotFile%#%rev% - added as %path%"),
    ("SyncUpdated", INFO, 0, "%depotFile%#%rev% - updating %path%"),
    ("SyncDeleted", INFO, 0, "%depotFile%#%rev% - deleted as %path%"),
    ("SyncRefreshed", INFO, 0, "%depotFile%#%rev% - refreshing %path%"),
    ("SyncOpened", WARN, 17, "%depotFile% - is opened and not being changed"),
    ("SyncOpenedHave", INFO, 0, "%depotFile%#%rev% - is opened for %action%; resolve before submitting"),
    ("SyncFailed", FAILED, 34, "%path% - the workspace file could not be written."),
    # submit
    ("SubmitNoFiles", FAILED, 17, "No files to submit."),
    ("SubmitNoFilesChange", FAILED, 17, "No files to submit from the default changelist."),
    ("SubmitLocking", INFO, 0, "Locking %count% files ..."),
    ("SubmitFile", INFO, 0, "%action% %depotFile%#%rev%"),
    ("SubmitDone", INFO, 0, "Change %change% submitted."),
    ("SubmitRenamed", INFO, 0, "Change %change% renamed change %newchange% and submitted."),
    ("Submitting", INFO, 0, "Submitting change %change%."),
    ("SubmitNeedsResolve", FAILED, 4, "%depotFile% - must resolve before submitting"),
    ("SubmitOutOfDate", FAILED, 4, "%depotFile% - must sync/resolve #%rev% before submitting"),
    ("SubmitMissing", FAILED, 34, "%path% - file missing from the workspace; submit aborted."),
    ("SubmitFailed", FAILED, 4, "Submit aborted -- fix problems then use 'q9 submit -c %change%'."),
    ("SubmitBadOption", FAILED, 1, "Invalid submit option '%option%'."),
    ("SubmitUnchanged", INFO, 0, "%depotFile% - unchanged, reverted"),
    ("SubmitUnchangedLeft", INFO, 0, "%depotFile% - unchanged, not submitted"),
    ("Reopened", INFO, 0, "%depotFile%#%rev% - reopened for %action% in change %change%"),
    # fixes
    ("Fixed", INFO, 0, "%job% fixed by change %change%."),
    ("FixDeleted", INFO, 0, "Deleted fix %job% by change %change%."),
    ("FixMissing", WARN, 17, "%job% is not fixed by change %change%."),
    ("BadJobStatus", FAILED, 4, "Value for field 'Status' must be one of %values%."),
    # labels
    ("LabelAdded", INFO, 0, "%depotFile%#%rev% - added"),
    ("LabelUpdated", INFO, 0, "%depotFile%#%rev% - updated"),
    ("LabelDeleted", INFO, 0, "%depotFile%#%rev% - deleted"),
    ("LabelNoFiles", FAILED, 4, "No files given; the empty string is not allowed."),
    ("LabelNotInView", WARN, 17, "%path% - not in label view."),
    ("LabelNeeded", FAILED, 1, "Usage: labelsync [-a -d -n -q] -l label [file[revRange] ...]"),
    # integrate and resolve
    ("IntegBranch", INFO, 0, "%depotFile%#%rev% - branch/sync from %fromFile%%fromRange%"),
    ("IntegMerge", INFO, 0, "%depotFile%#%rev% - integrate from %fromFile%%fromRange%"),
    ("IntegDelete", INFO, 0, "%depotFile%#%rev% - delete from %fromFile%%fromRange%"),
    ("IntegTargetOpened", WARN, 17, "%depotFile% - can't integrate (already opened for %action%)"),
    ("IntegNeedsBranch", FAILED, 1, "Usage: integrate [-n -f -d] [-b branch [-r]] fromFile toFile"),
    ("IntegSameFile", FAILED, 4, "%path% - can't integrate a file into itself."),
    ("ResolveMerging", INFO, 0, "%localPath% - merging %fromFile%#%srev%,#%erev%"),
    ("ResolveMergingBase", INFO, 0, "%localPath% - merging %fromFile%#%srev%,#%erev% using base %baseFile%#%baseRev%"),
    ("ResolveDone", INFO, 0, "%localPath% - %how% %fromFile%"),
    ("ResolveSkipped", INFO, 0, "%localPath% - resolve skipped."),
    ("ResolveUnresolved", WARN, 17, "%localPath% - still has unresolved content."),
    # diff
    ("DiffFilesDiffer", INFO, 0, "(... files differ ...)"),
    ("DiffHeader2", INFO, 0, "==== %depotFile%#%rev% (%type%) - %depotFile2%#%rev2% (%type2%) ==== %status%"),
    ("DiffMissing", WARN, 17, "%path% - file(s) not opened for edit."),
    # sync: a removal the client refused
    ("SyncKept", FAILED, 34, "%path% - the workspace file was kept, not removed."),
]

_DB = [
    # the client library's catalogue ids for forms and wildcards (area 4)
    ("ExtraDots", 35, FAILED, 1, "Only three ... permitted in '%arg%'."),
    ("ExtraStars", 36, FAILED, 1, "Too many *'s in '%arg%'."),
    ("WildMismatch", 38, FAILED, 1, "Incompatible wildcards '%arg%' <-> '%arg2%'."),
    ("Juxtaposed", 74, FAILED, 39, "Senseless juxtaposition of wildcards in '%arg%'."),
    ("Field2Many", 42, FAILED, 1, "Too many entries for field '%field%'."),
    ("FieldBadVal", 43, FAILED, 1, "Value for field '%field%' must be one of %text%."),
    ("FieldWords", 44, FAILED, 1, "Wrong number of words for field '%field%'."),
    ("FieldMissing", 45, FAILED, 1, "Missing required field '%field%'."),
    ("FieldUnknown", 47, FAILED, 1, "Unknown field name '%field%'."),
    ("SpecNoEndQuote", 63, FAILED, 1, "No matching end quote in '%value%'."),
    ("Syntax", 50, FAILED, 1, "Syntax error in '%value%'."),
    ("LineNo", 51, FAILED, 1, "Error detected at line %line%."),
]

SEVERITY_WORDS = {EMPTY: "empty", INFO: "info", WARN: "warning", FAILED: "failed", FATAL: "fatal"}


class Msg:
    def __init__(self, name, severity, generic, area, sub, fmt):
        self.name = name
        self.severity = severity
        self.generic = generic
        self.fmt = fmt.encode()
        text = "%s:%d:%d:%d" % (SEVERITY_WORDS[severity], generic, area, sub)
        self.code = error_code(text, self.fmt)


MESSAGES = {}
for _i, (_n, _s, _g, _f) in enumerate(_SERVER):
    MESSAGES[_n] = Msg(_n, _s, _g, 7, 100 + _i, _f)
for _n, _sub, _s, _g, _f in _DB:
    MESSAGES[_n] = Msg(_n, _s, _g, 4, _sub, _f)


def get(name):
    return MESSAGES[name]
