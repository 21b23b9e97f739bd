// The help pages of the file operations: the option forms of the Action
// menu, the pages that show a command's result, and the programs outside
// the browser that Q9Web starts.
#include "web/session/helptext.h"

// --- what every operation form shares ---------------------------------------

HELP_PAGE(result, "Command Results", R"HELP(
<p>After an operation form is sent, or a toolbar button runs a command,
Q9Web shows the result page: what it asked the server to do and what
the server answered.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>A title such as "Sync Status:", the folder or file the command ran
on, then <b>Command:</b> with the command as Q9Web ran it (for example
<tt>Sync -n //depot/main/...</tt>) and <b>Result:</b> with the server's
answer, one line per file. Errors and warnings of the server are shown
in red. The heading of the page is "Command Result"; the window title
names the operation, for example "Sync Result" or "Revert Preview
Result".</p>
<p>When the operation ran on a file from its <a href="filebrowser?ac=21">file
page</a>, the result is shown inside the file page instead, above the
file's status.</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt><b>Preview</b> results</dt>
<dd>The preview buttons of the <a href="sync?ac=21">sync</a>,
<a href="revert?ac=21">revert</a>, <a href="integrate?ac=21">integrate</a>,
<a href="resolve?ac=21">resolve</a> and <a href="labelsync?ac=21">labelsync</a>
forms run the command with <tt>-n</tt>: the server reports what it would
do and changes nothing. Below the result a button with the operation's
name (for example <b>Sync</b>) carries the same operation out.</dd>
<dt><b>Redisplay</b></dt>
<dd>On an option form this button does not run anything: it shows the
form again, with every file box checked or unchecked as chosen
beside it.</dd>
<dt>Links</dt>
<dd>The toolbar and the tabs lead on as from every page; use the
browser's Back button to return to the form.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<p>Before anything runs, Q9Web checks what the form sent; a check that
fails shows one line and runs nothing:</p>
<dl>
<dt>Error: No files were selected.</dt>
<dd>"Selected Files" was chosen but no file box was checked.</dd>
<dt>Error: Invalid file name: ... / Error: Invalid path: ...</dt>
<dd>A name or path began with "-", or was not a path Q9Web accepts.</dd>
<dt>Error: Invalid revision: ...</dt>
<dd>The revision, changelist, label or date typed into the form is not
one (see <a href="sync?ac=21#controls">Sync</a>).</dd>
<dt>Error: Invalid changelist: ...</dt>
<dd>The changelist chosen is neither "default" nor a number.</dd>
<dt>Requested URL is invalid in this context.</dt>
<dd>The result address was opened without its form (for example from a
bookmark). Open the form again from the Action menu.</dd>
<dt>Error: Unknown form action: ...</dt>
<dd>A form sent a button that its page does not offer; nothing ran.</dd>
</dl>
<p>Every other message comes from the version-control server and says
what it did or refused, for example "file(s) up-to-date." when a sync
had nothing to do; see also <a href="errors?ac=21">Messages</a>.</p>
<h4><a name="example">Example</a></h4>
<pre>
Sync Status:
//depot/main/...
Command: Sync //depot/main/...
Result:  //depot/main/src/main.c#5 - updating /home/alice/ws/main/src/main.c
</pre>
)HELP")

// --- getting files ---------------------------------------------------------------

HELP_PAGE(sync, "Syncing Files", R"HELP(
<p>Syncing copies revisions of depot files into your client workspace:
the newest ones, or those of a revision, changelist, label or date. Open
the form with <b>Sync...</b> of the Action menu of a folder or a file, with
<b>Sync to Changelist...</b> of a submitted changelist, or with <b>Sync
Workspace to Label...</b> of a label. The toolbar's <b>Sync to head
revisions</b> button syncs the folder at once, without the form.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Sync:" (or "Sync to Changelist #22:", "Sync Workspace to
Label rel-1.0:"), the folder or file, the options and the files. On a
folder the list holds the files of your client in that folder that
can be synced, each with a check box.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Options</b></dt>
<dd><b>Head Revision</b>: the newest revision of each file.<br>
<b>Revision Number</b>: the number typed beside it, such as <tt>3</tt> (also
<tt>head</tt>, <tt>have</tt> or <tt>none</tt>).<br>
<b>Changelist Number</b>: the revisions as of that changelist; with
<b>restrict to files only in this changelist</b> only the files the
changelist changed are synced.<br>
<b>Label or Date</b>: a label name or a date such as <tt>2024/01/15</tt>;
<b>View labels with files in current path</b> lists the labels to
choose from.<br>
<b>Same Revision</b>: the revision your workspace has already, which
refreshes the files.<br>
<b>Force</b>: rewrite the files even when the workspace has them
already (the server's <tt>-f</tt>).</dd>
<dt><b>Files</b></dt>
<dd><b>All Files</b>: every file of your client.<br>
<b>Files in</b> the folder, <b>and subdirectories</b> or <b>at this level
only</b>.<br>
<b>Selected Files</b>: the checked files of the list. <b>Redisplay</b>
shows the list again with every box <b>checked</b> or
<b>unchecked</b>.</dd>
<dt><b>Preview Sync</b> and <b>Sync</b></dt>
<dd>The preview shows what would be synced and offers <b>Sync</b> to do
it; <b>Sync</b> syncs at once. See <a href="result?ac=21">Command
Results</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Unintelligible revision spec)HELP" R"HELP(ification '' - unable to process!</dt>
<dd>The changelist or label form was opened without naming the
changelist or label.</dd>
<dt>Error: Invalid revision: ...</dt>
<dd>The text beside the chosen option is not a revision number, a
changelist number, a label or a date.</dd>
<dt>... - file(s) up-to-date.</dt>
<dd>The server's answer when the workspace already has those revisions.</dd>
<dt>... - the workspace file could not be written.</dt>
<dd>The file could not be written on the machine of the workspace, for
example because a file of that name is not writable there.</dd>
</dl>
<p>Files are written only below your client's root; see also
<a href="result?ac=21#messages">Command Results</a>.</p>
<h4><a name="example">Example</a></h4>
<p>To get the files of <tt>//depot/main/src</tt> as they were in changelist
13: on the folder page of <tt>src</tt> choose <b>Sync...</b>, check
<b>Changelist Number</b>, type <tt>13</tt>, keep <b>Files in
//depot/main/src/ and subdirectories</b> and press <b>Preview Sync</b>. The
result lists each file that would change; press <b>Sync</b> below it.</p>
)HELP")

HELP_PAGE(remove, "Removing Files from the Workspace", R"HELP(
<p><b>Remove from Workspace...</b> of a folder's Action menu deletes files
from your workspace without touching the depot: it syncs them to "no
revision", so the server knows your workspace no longer has them. The
file's own menu runs <b>Remove from Workspace</b> at once.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Remove from Workspace:", the folder, and the files of the
folder that your workspace has and that are not opened, each with a
check box.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Files in</b> the folder</dt>
<dd><b>and subdirectories</b> or <b>at this level only</b>.</dd>
<dt><b>Selected Files</b></dt>
<dd>The checked files of the list (the default). <b>Redisplay</b> with
<b>checked</b> or <b>unchecked</b> checks or clears every box.</dd>
<dt><b>Preview Remove</b> and <b>Remove</b></dt>
<dd>The preview lists the files that would be removed and offers the
button that removes them.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - deleted as /home/alice/ws/...</dt>
<dd>The server's answer for each file removed from the workspace.</dd>
<dt>Error: No files were selected.</dt>
<dd>No file box was checked.</dd>
</dl>
<p>Opened files are not listed: <a href="revert?ac=21">revert</a> them
first. To get the files back, <a href="sync?ac=21">sync</a> them.</p>
<h4><a name="example">Example</a></h4>
<p>To free the space of an old release: on the folder page of
<tt>//depot/rel/1.0/</tt> choose <b>Remove from Workspace...</b>, choose <b>Files
in //depot/rel/1.0/ and subdirectories</b> and press <b>Preview Remove</b>,
then <b>Remove</b>.</p>
)HELP")

// --- opening files --------------------------------------------------------------

HELP_PAGE(edit, "Opening Files for Edit", R"HELP(
<p>A file must be opened for edit before its change can be submitted.
<b>Open for Edit...</b> of the Action menu of a folder or a file opens the
form; <b>Open for Edit in Default Changelist</b> of a file's menu opens
it at once.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Open for Edit:", the folder or file, the options, and on a
folder the files of your workspace that are not opened yet, each with
its revision and <a href="help_filetypes?ac=21">file type</a>.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Put opened files in changelist</b></dt>
<dd>Opens the files in the chosen pending changelist ("default" or one
of your numbered changelists) instead of the default changelist.</dd>
<dt><b>Change filetype:</b></dt>
<dd>Opens the files with another type: the <b>Base filetype</b> (text,
binary, symlink, resource, apple, unicode, utf16), the <b>Filetype
modifiers</b> (+m preserve the modification time, +w always writable,
+x executable, +k and +ko keyword expansion, +l exclusive open, +S keep
only the latest revisions, with their number) and the <b>Format of
revisions stored on server</b> (+C, +D, +F or the type's default). See
<a href="filetype?ac=21">Changing File Types</a>.</dd>
<dt><b>Files</b></dt>
<dd><b>Files in</b> the folder (<b>and subdirectories</b> or <b>at this
level only</b>) or <b>Selected Files</b>; <b>Redisplay</b> checks or clears
every box.</dd>
<dt><b>Open for edit</b></dt>
<dd>Opens the files; the result page shows the server's answer.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - opened for edit</dt>
<dd>The file is open in your client.</dd>
<dt>... - also opened by bob@bob-ws</dt>
<dd>Another client has the file open too; your change may need a
<a href="resolve?ac=21">resolve</a> later.</dd>
<dt>... - can't edit exclusive file already opened by ...</dt>
<dd>The file has the +l modifier and another client has it open.</dd>
<dt>Remote user cannot change a file to a symlink filetype.</dt>
<dd>A browser on another machine may not choose the symlink type unless
the administrator allows it (<tt>-s L</tt>).</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the file page of <tt>//depot/main/src/util.c</tt> choose <b>Open for
Edit...</b>, check <b>Put opened files in changelist</b>, choose
<tt>29</tt> and press <b>Open for edit</b>: the result reads
"//depot/main/src/util.c#4 - opened for edit".</p>
)HELP")

HELP_PAGE(addselect, "Adding Files from the Workspace", R"HELP(
<p>New files of your workspace enter the depot by being opened for add
and then submitted. <b>Open for Add...</b> of a folder's Action menu asks
which files to add; the same item of a file that is not in the depot
shows the "Open for Add:" form of that one file at once (see
<a href="add?ac=21">Adding Files</a>).</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Open for add:" with the folder, and two ways to choose
the files below the workspace folder that the folder maps to (Q9Web
asks the server where that is).</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>By path:</b></dt>
<dd>Let Q9Web scan the workspace folder, <b>and subdirectories</b> or
<b>at this level only</b>, for files the depot does not know.</dd>
<dt><b>By name:</b></dt>
<dd>Type the names of the files, one a line, relative to the workspace
folder shown, for example <tt>src/new.c</tt>.</dd>
<dt><b>Continue</b></dt>
<dd>Shows the files found in the "Open for Add:" form, each box
<b>checked</b> or <b>unchecked</b> as chosen beside the button.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No single workspace path could be found that maps to current depot path ...</dt>
<dd>The folder is not in your client's view, or maps to several
places; type the names instead.</dd>
<dt>Error: The directory is not inside the client's root: ...</dt>
<dd>Q9Web scans and adds files only below your client's root (and never
through a symbolic link for a browser on another machine).</dd>
<dt>Error: no files available to add in ...</dt>
<dd>The folder to scan does not exist or holds nothing to add.</dd>
<dt>Requested URL is invalid in this context.</dt>
<dd>The scan's address was opened without the form.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>After creating <tt>tools/check.sh</tt> in your workspace: on the folder
page of <tt>//depot/main/</tt> choose <b>Open for Add...</b>, keep <b>By
path</b> with <b>and subdirectories</b> and press <b>Continue</b>. The next
page lists <tt>tools/check.sh</tt>; press <b>Open for add</b>.</p>
)HELP")

HELP_PAGE(add, "Adding Files", R"HELP(
<p>The "Open for Add:" form lists new files of your workspace and opens
the checked ones for add. It follows the scan or the typed names of
<a href="addselect?ac=21">Adding Files from the Workspace</a>, or opens for
one new file from its menu.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Open for Add:", the folder, the options and the files that
can be added, each with a check box. Files the depot already has are
counted, not listed.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Put opened files in changelist</b></dt>
<dd>Opens the files in the chosen pending changelist instead of the
default one.</dd>
<dt><b>Specify filetype:</b></dt>
<dd>Adds the files with the type chosen below it (base type, modifiers
and storage format, as on <a href="filetype?ac=21">Changing File
Types</a>) instead of the type the server would choose.</dd>
<dt><b>Open for add</b></dt>
<dd>Opens the checked files; the result page shows the server's answer.
File names with the characters @, #, % or * are added as they are.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No new files found in ....</dt>
<dd>Every file of the folder is in the depot already (the page says how
many existing files cannot be added).</dd>
<dt>... - opened for add</dt>
<dd>The file is open for add; submit its changelist to store it.</dd>
<dt>Error: No files were selected.</dt>
<dd>No file box was checked.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>The scan of <tt>//depot/main/</tt> lists <tt>src/new.c</tt> and
<tt>notes.txt</tt>. Clear the box of <tt>notes.txt</tt>, check <b>Put opened
files in changelist</b> with <tt>29</tt> and press <b>Open for add</b>; then
<a href="submit?ac=21">submit</a> changelist 29.</p>
)HELP")

HELP_PAGE(delete, "Deleting Files", R"HELP(
<p>Deleting a file from the depot is a change like any other: the file
is opened for delete (and removed from your workspace), and the delete
happens when its changelist is submitted. <b>Open for Delete...</b> of the
Action menu opens the form; <b>Open for Delete in Default Changelist</b> of
a file's menu does it at once.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Open for Delete:", the folder or file, the changelist
option and on a folder its files that are not opened.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Put opened files in changelist</b></dt>
<dd>The pending changelist to open the files in.</dd>
<dt><b>Files</b></dt>
<dd><b>Files in</b> the folder (<b>and subdirectories</b> or <b>at this
level only</b>) or <b>Selected Files</b>, with <b>Redisplay</b>.</dd>
<dt><b>Open for delete</b></dt>
<dd>Opens the files for delete.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - opened for delete</dt>
<dd>Submit the changelist to delete the file from the depot;
<a href="revert?ac=21">revert</a> it to keep the file.</dd>
<dt>... - file(s) not on client.</dt>
<dd>Your workspace does not have the file; sync it first.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the file page of <tt>//depot/main/tools/gendata.sh</tt> choose
<b>Open for Delete...</b> and press <b>Open for delete</b>. The file now
shows as opened for delete; <a href="submit?ac=21">submit</a> the default
changelist to delete it.</p>
)HELP")

HELP_PAGE(filetype, "Changing File Types", R"HELP(
<p><b>Change Filetype...</b> of the Action menu changes the
<a href="help_filetypes?ac=21">type</a> of opened files; the new type is
stored with the next submitted revision.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Change Filetype:", the folder or file, the type controls
and the opened files, each with its revision and current type.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Base filetype:</b></dt>
<dd>text, binary, symlink, resource, apple, unicode or utf16.</dd>
<dt><b>Filetype modifiers:</b></dt>
<dd>+m Preserve file modification time; +w Always writable in
workspace; +x Executable bit set in workspace; +k RCS keyword
expansion; +ko RCS keyword expansion (Id &amp; Header only); +l Exclusive
open: disallow multiple opens; +S Server stores only the chosen number
of revision(s).</dd>
<dt><b>Format of revisions stored on server:</b></dt>
<dd>Use default format for base filetype, +C Compressed file, +D RCS
formatted deltas, or +F Uncompressed file.</dd>
<dt><b>Change Filetype</b></dt>
<dd>Reopens the chosen files with the type built from these choices,
for example <tt>text+x</tt> or <tt>binary+S4</tt>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - reopened; type text+x</dt>
<dd>The file keeps its new type until submitted.</dd>
<dt>... - file(s) not opened on this client.</dt>
<dd>Only opened files can change type: <a href="edit?ac=21">open the
file for edit</a> first (that form can set the type too).</dd>
<dt>Remote user cannot change a file to a symlink filetype.</dt>
<dd>Refused to browsers on other machines unless the administrator
allows symbolic links (<tt>-s L</tt>).</dd>
<dt>Error: Invalid file type.</dt>
<dd>The form sent a type that is not one of its choices.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To make <tt>build.sh</tt> executable: open it for edit, then choose
<b>Change Filetype...</b> on its file page, keep <b>text</b>, check <b>+x</b>
and press <b>Change Filetype</b>. The result reads
"//depot/main/build.sh#2 - reopened; type text+x".</p>
)HELP")

// --- locks -----------------------------------------------------------------------

HELP_PAGE(lock, "Locking Files", R"HELP(
<p>A lock keeps other clients from submitting a file that you have
opened, until you submit or unlock it. <b>Lock...</b> of a folder's Action
menu opens the form; <b>Lock</b> of a file's menu locks it at once.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Lock:", the folder, and the files your client has opened
there, each with a check box.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Lock files in changelist</b></dt>
<dd>Every file of the chosen pending changelist.</dd>
<dt><b>Files in</b> the folder</dt>
<dd>Your opened files of the folder, <b>and subdirectories</b> or <b>at
this level only</b> ("All opened files" at the top of the depot).</dd>
<dt><b>Selected Files</b></dt>
<dd>The checked files; <b>Redisplay</b> checks or clears every box.</dd>
<dt><b>Lock</b></dt>
<dd>Locks the files.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - locking</dt>
<dd>The file is locked for you.</dd>
<dt>... - already locked</dt>
<dd>You had locked it before.</dd>
<dt>... - already locked by bob@bob-ws</dt>
<dd>Another client holds the lock; you can submit the file only after
that client submits, reverts or unlocks it.</dd>
<dt>... - file(s) not opened on this client.</dt>
<dd>Only opened files can be locked.</dd>
</dl>
<p>The folder page shows a lock image on locked files. See
<a href="unlock?ac=21">Unlocking Files</a>.</p>
<h4><a name="example">Example</a></h4>
<p>Before a long edit of <tt>util.c</tt>: open it for edit, then on the
folder page choose <b>Lock...</b>, check <b>Selected Files</b> with only
<tt>util.c</tt> checked and press <b>Lock</b>.</p>
)HELP")

HELP_PAGE(unlock, "Unlocking Files", R"HELP(
<p><b>Unlock...</b> of a folder's Action menu releases locks your client
holds; <b>Unlock</b> of a file's menu unlocks it at once. Submitting or
reverting a file releases its lock too.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Command:", the folder, and the files your client has
locked there.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Unlock files in changelist</b></dt>
<dd>Every locked file of the chosen pending changelist.</dd>
<dt><b>Files in</b> the folder</dt>
<dd>Your locked files of the folder, <b>and subdirectories</b> or <b>at
this level only</b> ("All locked files" at the top of the depot).</dd>
<dt><b>Selected Files</b></dt>
<dd>The checked files of the list.</dd>
<dt><b>Unlock</b></dt>
<dd>Releases the locks.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - unlocking</dt>
<dd>The lock is released.</dd>
<dt>... - already unlocked</dt>
<dd>The file was not locked.</dd>
<dt>... - file(s) not opened on this client.</dt>
<dd>Only your own opened files can be unlocked here.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the folder page of <tt>//depot/main/src/</tt> choose <b>Unlock...</b>,
keep <b>Files in //depot/main/src/</b> and press <b>Unlock</b>. See
<a href="lock?ac=21">Locking Files</a>.</p>
)HELP")

// --- undoing -------------------------------------------------------------------

HELP_PAGE(revert, "Reverting Files", R"HELP(
<p>Reverting gives up the changes of opened files: the file is no longer
open and your workspace gets the revision it had back. A file opened for
add stays in the workspace as a file the depot does not know. Open the
form with <b>Revert...</b> of the Action menu; <b>Revert unchanged files</b>
(toolbar) and <b>Revert if Unchanged</b> (file menu) revert only files
whose text did not change, without the form.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Revert:", the folder or file, the options and your opened
files with the action each is opened for.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Restrict to unchanged files</b></dt>
<dd>Reverts only files whose text is unchanged (the server's <tt>-a</tt>).</dd>
<dt><b>Restrict to changelist</b></dt>
<dd>Reverts only files of the chosen pending changelist.</dd>
<dt><b>Files</b></dt>
<dd><b>All Files</b> opened by your client, <b>Files in</b> the folder, or
<b>Selected Files</b> with <b>Redisplay</b>.</dd>
<dt><b>Preview Revert</b> and <b>Revert</b></dt>
<dd>The preview lists what would be reverted and offers <b>Revert</b>.
<b>Revert</b> first asks "Are you sure you want to do this?" with
<b>Yes</b> and <b>No</b>: edits of the workspace files are lost.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - was edit, reverted</dt>
<dd>The workspace has the synced revision back.</dd>
<dt>... - was add, abandoned</dt>
<dd>The file is no longer opened for add; it stays in the workspace.</dd>
<dt>... - file(s) not opened on this client.</dt>
<dd>Nothing to revert there.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To throw away an experiment in <tt>src</tt>: on its folder page choose
<b>Revert...</b>, choose <b>Files in //depot/main/src/</b>, press <b>Preview
Revert</b> to check the list, then <b>Revert</b> and <b>Yes</b>.</p>
)HELP")

// --- merging ---------------------------------------------------------------------

HELP_PAGE(integrate, "Integrating", R"HELP(
<p>Integrating carries changes from one set of files to another: from a
main line to a release branch, or back. Q9Web opens the target files for
integrate (or for branch, when they are new); after a
<a href="resolve?ac=21">resolve</a> where both sides changed, submit them.
Open the form with <b>Integrate...</b> of a folder's or file's Action menu,
or <b>Integrate Using Branch Spec...</b> of a branch. The form of a file is
described in <a href="integfb?ac=21">Integrating a File</a>, that of a
folder or a branch in <a href="integpb?ac=21">Integrating Folders</a>.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Integrate:" (or "Integrate Using Branch:"), the current
path or file, the direction, the other side (a path, or a
<a href="branch?ac=21">branch spec</a>), the changelist choice and the
advanced options.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>Direction</dt>
<dd><b>To</b> the current path (it receives the changes) or <b>From</b>
it.</dd>
<dt><b>Use corresponding path</b> or <b>Use branch spec</b></dt>
<dd>The other side as a path, or through a branch spec's mapping,
<b>forward</b> or in <b>reverse direction of mapping</b>; <b>View available
branch specs</b> lists them.</dd>
<dt><b>Limit revision range</b></dt>
<dd>Only the changes from the revision, changelist (<tt>@12</tt>), label or
date typed first to the one typed second.</dd>
<dt><b>Limit integration to files that match pattern</b></dt>
<dd>A file pattern below the paths (<tt>...</tt> for all).</dd>
<dt><b>Put opened files in changelist</b></dt>
<dd>The pending changelist the targets are opened in.</dd>
<dt>Advanced options</dt>
<dd><b>-i</b> Enable baseless merges; <b>-d</b> Permit deletes/re-adds;
<b>-Dt</b> Re-branch source on top of deleted targets; <b>-Ds</b> Delete
modified targets if source is deleted; <b>-f</b> Force reintegration if
previously integrated; <b>-v</b> Don't copy newly branched files to
workspace; <b>-t</b> Change target filetype to match donor; <b>-h</b> Don't
sync target files to head revision. Q9Web passes no other flag.</dd>
<dt><b>Preview Integration</b> and <b>Integrate</b></dt>
<dd>The preview lists what would be opened; <b>Integrate</b> opens it.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Integrations currently are not allowed.</dt>
<dd>The administrator keeps integrations from browsers on other machines
(<tt>-s i</tt>).</dd>
<dt>Error: Required path argument is missing. / Error: Required file argument is missing.</dt>
<dd>The other side's path was left empty.</dd>
<dt>Error: Required branch argument is missing.</dt>
<dd><b>Use branch spec</b> was chosen without a name.</dd>
<dt>Error: Required path or branch argument is missing. / Error: Required file or branch argument is missing.</dt>
<dd>Neither a path nor a branch spec was given.</dd>
<dt>Error: Invalid path: ... / Error: Invalid branch name: ... / Error: Invalid changelist: ...</dt>
<dd>A value began with "-" or is not of its kind.</dd>
<dt>... - all revision(s) already integrated.</dt>
<dd>The server's answer when there is nothing new to carry over.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To bring the fixes of the main line into release 1.0: on the branch
page of <tt>main-to-rel-1.0</tt> choose <b>Integrate Using Branch
Spec...</b>, keep <b>forward</b>, press <b>Preview Integration</b>, then
<b>Integrate</b>; resolve and submit the opened files.</p>
)HELP")

HELP_PAGE(integfb, "Integrating a File", R"HELP(
<p><b>Integrate...</b> of a file's Action menu carries changes between
this file and one other file (see <a href="integrate?ac=21">Integrating</a>
for what integrating does).</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Integrate:", the <b>Current file:</b> field with the file's
depot path, the direction, the other file, the revision range, the
changelist choice and the advanced options.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>To current file</b> / <b>From current file</b></dt>
<dd>Whether this file receives the other file's changes or gives its
own.</dd>
<dt><b>Integrate with this file:</b></dt>
<dd>The depot path of the other file.</dd>
<dt><b>Use branch spec:</b></dt>
<dd>Instead of a file, the branch spec whose mapping names the other
file.</dd>
<dt><b>Limit revision range</b>, <b>Put opened files in changelist</b>,
the advanced flags, <b>Preview Integration</b> and <b>Integrate</b></dt>
<dd>As on <a href="integrate?ac=21#controls">Integrating</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Error: Required file argument is missing.</dt>
<dd><b>Integrate with this file</b> is empty.</dd>
<dt>Error: Required file or branch argument is missing.</dt>
<dd>Neither the other file nor a branch spec was given.</dd>
<dt>... - integrate from ...</dt>
<dd>The target is opened for integrate; <a href="resolve?ac=21">resolve</a>
it, then submit.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the file page of <tt>//depot/rel/1.0/src/main.c</tt> choose
<b>Integrate...</b>, keep <b>To current file</b>, type
<tt>//depot/main/src/main.c</tt> into <b>Integrate with this file</b> and
press <b>Integrate</b>.</p>
)HELP")

HELP_PAGE(integpb, "Integrating Folders", R"HELP(
<p><b>Integrate...</b> of a folder's Action menu, and <b>Integrate Using
Branch Spec...</b> of a branch, carry changes between whole trees (see
<a href="integrate?ac=21">Integrating</a>).</p>
<h4><a name="shows">What the page shows</a></h4>
<p>From a folder: "Integrate:" with the <b>Current path:</b> field. From a
branch: "Integrate Using Branch:" with the <b>Branch spec to use:</b>
field first and the path choice under <b>Advanced Options</b>.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>To files in current path</b> / <b>From files in current path</b></dt>
<dd>The direction of the changes.</dd>
<dt><b>Use corresponding path:</b></dt>
<dd>The other tree, for example <tt>//depot/rel/1.0/...</tt>.</dd>
<dt><b>Use branch spec:</b> with <b>Integrate files in current path</b> or
<b>Integrate all files in branch spec</b></dt>
<dd>A branch spec maps the trees; its files can be limited to the
current path. <b>forward</b> or <b>reverse direction of mapping</b>.</dd>
<dt><b>Limit integration to files that match pattern:</b></dt>
<dd>For example <tt>....c</tt> for the C files only.</dd>
<dt>The revision range, the changelist, the advanced flags, <b>Preview
Integration</b> and <b>Integrate</b></dt>
<dd>As on <a href="integrate?ac=21#controls">Integrating</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Error: Required path argument is missing.</dt>
<dd>The other tree's path is empty.</dd>
<dt>Error: Required path or branch argument is missing.</dt>
<dd>Neither a path nor a branch spec was given.</dd>
<dt>Integrations currently are not allowed.</dt>
<dd>Refused to browsers on other machines under <tt>-s i</tt>.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the folder page of <tt>//depot/rel/1.0/</tt> choose <b>Integrate...</b>,
keep <b>To files in current path</b>, type <tt>//depot/main/...</tt> into
<b>Use corresponding path</b>, type <tt>@20</tt> and <tt>@28</tt> as the
revision range and press <b>Preview Integration</b>.</p>
)HELP")

HELP_PAGE(resolve, "Resolving Files", R"HELP(
<p>A file is unresolved when changes of another revision (from a sync
past your edit, or from an integration) still have to be merged into
your opened file. Resolving chooses the result; then the file can be
submitted. Open the form with <b>Resolve...</b> of the Action menu; the
folder page's "Unresolved files" filter lists what needs it.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Resolve:", the folder or file, the ways to resolve and the
files.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Interactively</b></dt>
<dd>For a browser on the machine that runs Q9Web with a display, a
terminal window opens with the server's resolve dialogue. For other
browsers one text file at a time is resolved in the browser: the page
shows the counts of changes, the recommended choice and the merged
text, which you may edit, with the buttons <b>Accept Yours</b>,
<b>Accept Theirs</b> and <b>Accept Merged</b>; <b>Accept even if conflict
markers are still present</b> accepts a merge that still has conflict
markers.</dd>
<dt><b>Automatically</b></dt>
<dd>One of: <b>Accept safe (unilateral) changes</b> (-as), <b>Accept only
non-conflicting merges</b> (-am), <b>Accept all merges</b> (-af), <b>Accept
yours (ignore theirs)</b> (-ay), <b>Accept theirs (ignore yours)</b>
(-at).</dd>
<dt><b>Force re-resolve of previously resolved files</b></dt>
<dd>Resolves files again that were resolved before.</dd>
<dt><b>Mark non-conflicting changes in merged result</b></dt>
<dd>Marks every change of the merge, not only the conflicts.</dd>
<dt><b>Preview Resolve</b> and <b>Resolve</b></dt>
<dd>The preview lists what would be resolved.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No resolve needed for ...</dt>
<dd>The file has nothing left to merge.</dd>
<dt>Multiple files cannot be resolved interactively unless the browser and Q9Web are hosted on the same machine.</dt>
<dd>Resolve one file at a time, or automatically.</dd>
<dt>Non-text files cannot be resolved interactively unless the browser and Q9Web are hosted on the same machine.</dt>
<dd>Choose yours or theirs automatically instead.</dd>
<dt>Failed to launch local interactive resolve for ...</dt>
<dd>The terminal program could not be started on the machine that runs
Q9Web; see <a href="helper?ac=21">Helper Applications</a>.</dd>
<dt>The Merged file still contains conflicts and could not be resolved.</dt>
<dd>Remove the conflict markers from the merged text, or check
<b>Accept even if conflict markers are still present</b>.</dd>
<dt>Error: Invalid resolve option.</dt>
<dd>The form sent an automatic choice that is not one of the five.</dd>
<dt>You still need to submit this file's changelist</dt>
<dd>The resolve is done; the file is still open until it is submitted.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>After syncing <tt>util.c</tt> past your edit, choose <b>Resolve...</b> on
its file page, choose <b>Automatically</b> with <b>Accept only
non-conflicting merges</b> and press <b>Preview Resolve</b>; if the preview
shows no conflict, press <b>Resolve</b>.</p>
)HELP")

// --- programs outside the browser ---------------------------------------------------

HELP_PAGE(helper, "Helper Applications", R"HELP(
<p>Q9Web is one program, but some of its work is done by other
programs on the machine that runs it, and some by the programs your
browser uses for a file's type.</p>
<dl>
<dt><b>The local editor</b></dt>
<dd><b>Edit Workspace File in Default Editor</b> starts the program named
by the setting Q9EDITOR, else EDITOR, else <tt>vi</tt> (in an
<tt>xterm</tt> when a display is set). See
<a href="launcheditor?ac=21">The Local Editor</a>.</dd>
<dt><b>The interactive resolve</b></dt>
<dd><b>Interactively</b> on the <a href="resolve?ac=21">resolve</a> form
starts <tt>xterm -e q9 ... resolve</tt> for a browser on the same machine
when a display is set; the command-line client <tt>q9</tt> and
<tt>xterm</tt> must be installed there.</dd>
<dt><b>The diff program</b></dt>
<dd>When the server asks Q9Web to compare two files for a browser on
the same machine, the program named by Q9DIFF (else DIFF) runs, started
without a shell; without one Q9Web compares the files itself.</dd>
<dt><b>Your browser's helpers</b></dt>
<dd><b>Open Head Rev in Browser</b> and the raw file links send the file
with a content type from the MIME map (<tt>-m</tt> or Q9WEBMIMEFILE, else
Q9Web's own table), so the browser opens it with the program it
uses for that type, or downloads it. A type a browser could run as a
page (HTML, scripts) is sent in a sandbox.</dd>
</dl>
<p>Every program is started without a shell and only for a browser on
the machine that runs Q9Web; others get the built-in ways or nothing.
The administrator sets these programs; see <a href="index?ac=21#settings">Administration</a>.</p>
)HELP")
