// The help pages of changelists, jobs and the server's specifications:
// branches, labels, clients and users, their lists and their forms.
#include "web/session/helptext.h"

// --- changelists ---------------------------------------------------------------

HELP_PAGE(pendingchangelists, "Pending Changelists", R"HELP(
<p>The <b>Pending</b> tab lists the changelists of your client that are
not submitted yet: your files opened for add, edit, delete, branch or
integrate, grouped as you chose.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Pending Changelists:" and a table with the columns
<b>Changelist</b>, <b>Date</b>, <b>User</b> and <b>Description</b>: first the
<b>Default</b> changelist, then each numbered one of your client. A job's
<b>Add Job to a Pending Changelist...</b> shows the same list titled "Add
Job job000004 to Pending Changelist:".</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt>The changelist number (or <b>Default</b>)</dt>
<dd>Opens the changelist's form; see <a href="editpending?ac=21">Editing
a Pending Changelist</a>. From a job's menu, the form starts with that
job in its Jobs field.</dd>
<dt>The user's name</dt>
<dd>Opens the <a href="user?ac=21">user's page</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<p>A list with only the <b>Default</b> row means your client has no
numbered pending changelist. Rows beyond the page-content limit of the
<a href="settings?ac=21#misc">Settings</a> are left out with a warning.
In the viewer modes the numbers lead to the changelist's details, and
<b>Default</b> is not a link.</p>
<h4><a name="example">Example</a></h4>
<pre>
Changelist  Date        User   Description
Default     --          alice  --
29          2024/01/31  alice  Work in progress: a divide test.
</pre>
<p>Click <tt>29</tt> to see its files and submit it.</p>
)HELP")

HELP_PAGE(editpending, "Editing a Pending Changelist", R"HELP(
<p>The form of a pending changelist shows its description, jobs and
files, and carries out what is done with them: save, submit, move files
to another changelist, revert, add jobs or delete the changelist. It
opens from the <a href="pendingchangelists?ac=21">Pending</a> tab, from
the submit button of the toolbar (the default changelist) and from
<a href="submit?ac=21">Submit...</a>.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Pending Changelist - 29:" (for the default changelist the
form of a new one), then <b>Change</b>, <b>Date</b>, <b>Client</b>,
<b>User</b>, <b>Status</b>, the <b>Description</b>, the <b>Jobs</b> and the
<b>Files</b>: each opened file with a check box, its revision, type and
action, and the images that open it in your editor or show its diff
with the synced revision. A changelist of another user or client is
shown read-only.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Description</b> and <b>Jobs</b></dt>
<dd>Edit the text; list jobs one a line. <b>JobStatus</b> is the status
the jobs get when the changelist is submitted. <b>Add Jobs</b> opens the
<a href="job?ac=21">job list</a> to choose one; the chosen job comes
back into the Jobs field.</dd>
<dt><b>check all</b> / <b>uncheck all</b>, <b>show all files</b> / <b>show
files in current path</b>, <b>Redisplay</b></dt>
<dd>Shows the form again with every box checked or cleared, and with
all files or only those below the current folder.</dd>
<dt><b>Submit</b> with <b>On Submit:</b></dt>
<dd>Submits the checked files with the description. <b>On Submit</b>
chooses what happens to unchanged files: <b>Use client spec
SubmitOptions value</b>, <b>Submit all selected files</b>, <b>Revert
unchanged files</b>, <b>Leave unchanged files in default changelist</b>,
each also "and reopen" the files after the submit.</dd>
<dt><b>Update Changelist</b> (<b>Create Changelist</b> for the default)</dt>
<dd>Saves the description, jobs and checked files; from the default
changelist it makes a new numbered changelist of the checked files.</dd>
<dt><b>Move to Changelist</b></dt>
<dd>Moves the checked files to the changelist chosen beside it.</dd>
<dt><b>Revert</b> with <b>only if unchanged</b> or <b>ALL selected files</b></dt>
<dd>Reverts the checked files; see <a href="revert?ac=21">Reverting Files</a>.</dd>
<dt><b>Delete Changelist</b></dt>
<dd>Offered for a numbered changelist without files.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<p>The result appears on the "Pending Changelist Status:" page with the
command and the server's answer:</p>
<dl>
<dt>Change description missing. You must enter one.</dt>
<dd>Replace "&lt;enter description here&gt;" by a description.</dd>
<dt>Submitting change 29. ... Change 29 submitted.</dt>
<dd>The submit succeeded; a changelist may get a new number when it is
submitted ("Change 29 renamed change 31 and submitted.").</dd>
<dt>Invalid changelist number.</dt>
<dd>The address named a changelist that is not a number.</dd>
<dt>Error: Unknown form action: ...</dt>
<dd>Only the buttons of the form are carried out.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Open changelist 29 from the Pending tab, type the description
"Add divide() with a test.", clear the box of <tt>test.c</tt>, choose
<b>Submit all selected files</b> under On Submit and press <b>Submit</b>.</p>
)HELP")

HELP_PAGE(submit, "Submitting Changelists", R"HELP(
<p>Submitting stores the opened files of a changelist in the depot as
one new submitted changelist. <b>Submit...</b> of a folder's or a file's
Action menu chooses which of your opened files to submit; the toolbar's
<b>Submit default changelist</b> button opens the whole default
changelist.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Select files to submit:", the folder or file, and the
choice of files. <b>Continue</b> leads to the submit form: the
<a href="editpending?ac=21">form of the default changelist</a> holding only
the files chosen.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>All opened files</b></dt>
<dd>Every file your client has opened in the default changelist.</dd>
<dt><b>Files in</b> the folder</dt>
<dd><b>and subdirectories</b> or <b>at this level only</b>.</dd>
<dt>The file itself</dt>
<dd>On a file's form, only that file.</dd>
<dt><b>Continue</b>, <b>checked</b> or <b>unchecked</b></dt>
<dd>Opens the submit form with the files' boxes checked or cleared.</dd>
<dt>On the submit form</dt>
<dd>Type the <b>Description</b>, check the files, choose <b>On Submit</b>
and press <b>Submit</b>; see <a href="editpending?ac=21#controls">Editing a
Pending Changelist</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Change description missing. You must enter one.</dt>
<dd>The description was left as "&lt;enter description here&gt;".</dd>
<dt>Change 31 submitted.</dt>
<dd>The files are in the depot; the new changelist shows on the
<a href="submittedchangelists?ac=21">Submitted</a> tab.</dd>
<dt>... - must resolve before submitting</dt>
<dd>Another change to the same file was submitted first:
<a href="sync?ac=21">sync</a> and <a href="resolve?ac=21">resolve</a>, then
submit again.</dd>
<dt>No files to submit.</dt>
<dd>None of the chosen files is opened.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the folder page of <tt>//depot/main/</tt> choose <b>Submit...</b>, keep
<b>Files in //depot/main/ and subdirectories</b>, press <b>Continue</b>,
type a description, and press <b>Submit</b>.</p>
)HELP")

HELP_PAGE(submittedchangelists, "Submitted Changelists", R"HELP(
<p>The <b>Submitted</b> tab lists the changelists submitted to the depot,
newest first: those with files in the current folder, or of the whole
depot.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Submitted Changelists:", the filter block and a table with
<b>Changelist</b>, <b>Date</b>, <b>User</b>, <b>Client</b> and
<b>Description</b> (cut to its first lines). The list of one file
(<b>Submitted Changelists</b> of a file) shows the changelists that changed
it. A job's <b>Add Job to a Submitted Changelist...</b> shows the list as
"Add Job job000004 to Submitted Changelist:". The recent-activity bar
and the toolbar's feed link (<a href="rss?ac=21">Feeds</a>) belong to
this page too.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Revision range:</b></dt>
<dd>Only changelists in a range, such as <tt>@2024/01/01,@2024/01/31</tt>
or <tt>@10,@20</tt>, or up to a label.</dd>
<dt><b>User:</b>, <b>Client:</b></dt>
<dd>Only changelists of that user or client.</dd>
<dt><b>Show</b> ... <b>changelists</b></dt>
<dd>The largest number of rows (the tab asks for 50).</dd>
<dt><b>File pattern:</b></dt>
<dd>Only changelists with files that match, below the current folder.</dd>
<dt><b>Include only changelists with files in current path</b></dt>
<dd>Uncheck it for the whole depot.</dd>
<dt><b>Include integrated changelists</b></dt>
<dd>Also the changelists that were integrated into these files.</dd>
<dt><b>Filter</b>, <b>Reset Defaults</b></dt>
<dd>Applies the filter (the browser keeps it for next time) or forgets
it. The arrow of the block closes it.</dd>
<dt>A row</dt>
<dd>The number opens the <a href="describe?ac=21">changelist's page</a>;
the row's menu offers View Changelist, Edit Changelist..., Add Job to
Changelist... and Sync to Changelist....</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No submitted changelists found.</dt>
<dd>Nothing matches the filter; the page suggests unchecking "Include
only changelists with files in current path".</dd>
<dt>... - must refer to client '...'.</dt>
<dd>The current folder is not a depot path the server understands.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To see what bob submitted in January: type <tt>bob</tt> into User,
<tt>@2024/01/01,@2024/01/31</tt> into Revision range, uncheck "Include only
changelists with files in current path" and press <b>Filter</b>.</p>
)HELP")

HELP_PAGE(describe, "Changelist Details", R"HELP(
<p>The page of one changelist: what was changed, by whom, when and why,
and which jobs it fixes.</p>
<h4><a name="shows">What the page shows</a></h4>
<p><b>Changelist</b>, <b>Date</b>, <b>Client</b>, <b>User</b> and the
<b>Description</b>; under <b>Affected files</b> each file with its revision
and action, with images that show the revision's text and its diff with
the revision before; under <b>Fixes</b> the jobs the changelist fixes. The
page of a client's default changelist ("Default Changelist") lists the
files that client has opened in it. A pending changelist's address
leads on to <a href="editpending?ac=21">its form</a>.</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt>The toolbar</dt>
<dd><b>View Submitted Changelists</b>, <b>View Changelist</b>, <b>Add Job to
Changelist...</b> and <b>Sync to Changelist...</b> (see
<a href="sync?ac=21">Syncing Files</a>).</dd>
<dt><b>Add Jobs</b></dt>
<dd>From <b>Add Job to Changelist...</b>: type job names into <b>Jobs</b>,
choose the <b>JobStatus</b> they get, and press <b>Add Jobs</b>.</dd>
<dt>The images of a file</dt>
<dd>The text of that revision, and its <a href="diffing?ac=21">diff</a>
with the previous one.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Invalid changelist number.</dt>
<dd>The address names a changelist that is not a number.</dd>
<dt>Change 99 unknown.</dt>
<dd>The server has no changelist of that number.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<pre>
Changelist: 22   Date: 2024/01/22 11:00   Client: bob-ws   User: bob
Description: Mark the end of main.c.
Affected files: //depot/main/src/main.c#5 edit
Fixes: job000005 fixed by change 22 on 01/22/2024 11:00 by bob@bob-ws
</pre>
)HELP")

// --- jobs ------------------------------------------------------------------------

HELP_PAGE(job, "Jobs", R"HELP(
<p>The <b>Jobs</b> tab lists the server's <a href="defs?ac=21#job">jobs</a>;
a job's page shows one job.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The list: the title "Jobs:", the filter block and one row per job with
the visible fields (Job, Status, User, Date, Description). A job's page
shows its fields and, on request or always (by the
<a href="settings?ac=21#misc">Settings</a>), the changelists that fix it.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Jobview:</b></dt>
<dd>An expression of the server, for example <tt>Status=open</tt> or
<tt>User=alice divide</tt>.</dd>
<dt><b>Show highest</b> / <b>Show lowest</b> ... <b>jobs</b></dt>
<dd>The order and the largest number of rows (the tab asks for 25).</dd>
<dt><b>Include only jobs with fixes in current path</b>, <b>Also include
integrated fixes</b></dt>
<dd>Only jobs fixed by changelists with files below the current folder.</dd>
<dt><b>Visible fields:</b></dt>
<dd>The columns, from the job's <a href="jobfields?ac=21">fields</a>.</dd>
<dt><b>Filter</b>, <b>Reset Defaults</b></dt>
<dd>Applies or forgets the filter; a bookmark of the page keeps it.</dd>
<dt>A row's menu and the toolbar</dt>
<dd><b>Create job</b>, <b>View Job</b>, <b>Edit Job...</b> (see
<a href="editjob?ac=21">Editing a Job</a>), <b>Delete Job</b>, <b>Add Job to a
Pending Changelist...</b>, <b>Add Job to a Submitted Changelist...</b>,
<b>View Fixes for Job</b>, <b>View Field Descriptions</b>; the feed link
gives the list as a <a href="rss?ac=21">feed</a>. When a changelist asks for
a job (its <b>Add Jobs</b> button), each row offers to choose it.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No jobs found.</dt>
<dd>Nothing matches the Jobview expression.</dd>
<dt>Invalid job name.</dt>
<dd>The address names a job whose name begins with "-".</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Type <tt>Status=open</tt> into Jobview, choose the fields Job, User and
Description and press <b>Filter</b>: the list shows the open jobs.</p>
)HELP")

HELP_PAGE(editjob, "Editing a Job", R"HELP(
<p><b>Edit Job...</b> and <b>Create job</b> show the job form: the job's
fields as controls, by the kind of each field.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Edit Job:" or "Create Job:", then each field: a line for words and
lines, a box for texts, a list for fields with a fixed set of values
(such as <b>Status</b>), and the fields the server sets (such as
<b>Date</b>) as plain text. <b>[Click here for job field descriptions]</b>
opens <a href="jobfields?ac=21">Job Fields</a>.</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt><b>Job</b></dt>
<dd>The name; leave "new" for the server to number a new job.</dd>
<dt>The other fields</dt>
<dd>As the job form of the server defines them.</dd>
<dt><b>Save</b></dt>
<dd>Sends the form; the status page shows the server's answer and links
to the saved job.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Job job000007 saved.</dt>
<dd>The job is stored.</dd>
<dt>Error: Job job000002 already exists.</dt>
<dd>A new job was given the name of another job; Q9Web never overwrites
another job with a new one. Choose another name.</dd>
<dt>Error: Invalid job name.</dt>
<dd>The name begins with "-".</dd>
<dt>Missing required field '...'.</dt>
<dd>A required field was left empty.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Choose <b>Create job</b> on the Jobs tab, keep <tt>new</tt>, choose
<b>open</b>, type the description "The FAQ needs a search." and press
<b>Save</b>.</p>
)HELP")

HELP_PAGE(jobfields, "Job Fields", R"HELP(
<p><b>View Field Descriptions</b> shows the server's job form: what a job
holds.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "View Field Descriptions:", then under <b>Fields</b> each
field's code, name, kind (word, line, text, date or select), length and
whether it is optional, required, read-only or always set by the server;
under <b>Values</b> the choices of each select field; under <b>Presets</b>
the defaults of a new job; and the form's comments.</p>
<h4><a name="controls">Controls</a></h4>
<p>The page only shows; the job form of <a href="editjob?ac=21">Editing a
Job</a> uses these fields, and the <b>Visible fields</b> of the
<a href="job?ac=21">job list</a> choose among them.</p>
<h4><a name="messages">Messages</a></h4>
<p>Messages of the server appear in red instead of the fields, for
example when your user may not read the job form.</p>
<h4><a name="example">Example</a></h4>
<pre>
101 Job          word    32 required
102 Status       select  10 required     Values: open/suspended/closed
105 Description  text     0 required
</pre>
)HELP")

// --- branches, labels, clients, users ----------------------------------------------

HELP_PAGE(branch, "Branches", R"HELP(
<p>A <a href="defs?ac=21#branch">branch spec</a> maps one tree of the depot
onto another, for <a href="integrate?ac=21">integrating</a> between them.
The <b>Branches</b> tab lists them; a branch's page shows one.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The list: "Branches:", the filter block and a row per branch with
<b>Branch</b>, <b>Owner</b>, <b>Options</b>, <b>Updated</b>, <b>Accessed</b> and
<b>Description</b>. A branch's page: Branch,
Update, Access, Owner, Description, Options and View, one mapping a
line. <b>Compare Branched Files</b> lists the file pairs of the mapping
whose contents differ.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>The filter</dt>
<dd><b>Branch name contains:</b>, <b>Owner:</b>, and <b>Updated:</b> and
<b>Accessed:</b> <b>on</b>, <b>before</b> or <b>after</b> a date
(<tt>yyyy/mm/dd</tt> or a leading part, such as <tt>2024/01</tt>);
<b>Filter</b> and <b>Reset Defaults</b>.</dd>
<dt>The menus</dt>
<dd><b>Create Branch Spec...</b>, <b>View Branch Spec</b>, <b>Edit Branch
Spec...</b> (<a href="editbranch?ac=21">Editing a Branch</a>), <b>Delete
Branch Spec</b> (<a href="deletespec?ac=21">Deleting Specifications</a>),
<b>Integrate Using Branch Spec...</b> (<a href="integpb?ac=21">Integrating
Folders</a>) and <b>Compare Branched Files</b>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No branches found.</dt>
<dd>No branch matches the filter.</dd>
<dt>No files differ.</dt>
<dd>The comparison found both sides equal.</dd>
<dt>Invalid branch name.</dt>
<dd>The address names a branch beginning with "-".</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Type <tt>rel</tt> into "Branch name contains" and press <b>Filter</b>;
click <tt>main-to-rel-1.0</tt> and choose <b>Compare Branched Files</b> to
see which released files differ from the main line.</p>
)HELP")

HELP_PAGE(editbranch, "Editing a Branch", R"HELP(
<p><b>Edit Branch Spec...</b> and <b>Create Branch Spec...</b> show the form
of a branch spec.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Edit Branch Spec:" or "Create Branch Spec:" with the fields
<b>Branch</b>, <b>Update</b>, <b>Access</b>, <b>Owner</b>, <b>Description</b>,
<b>Options</b> and <b>View</b>.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Branch</b></dt>
<dd>The name of a new branch spec (an existing one keeps its name).</dd>
<dt><b>Owner</b>, <b>Description</b></dt>
<dd>Who owns it and what it is for.</dd>
<dt><b>Only allow owner to change branch spec (locked)</b></dt>
<dd>Only the owner may change or delete it.</dd>
<dt><b>View</b></dt>
<dd>One mapping a line, source then target, for example
<tt>//depot/main/... //depot/rel/2.0/...</tt>; a line beginning with "-"
leaves files out.</dd>
<dt><b>Save</b></dt>
<dd>Stores the spec; the status page shows the server's answer.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Branch rel-2.0 saved.</dt>
<dd>The spec is stored.</dd>
<dt>Missing required field 'Branch'.</dt>
<dd>A new branch spec needs a name.</dd>
<dt>Branch '...' doesn't exist.</dt>
<dd>The address names no branch spec.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Choose <b>Create Branch Spec...</b>, name it <tt>main-to-rel-2.0</tt>, type
the view <tt>//depot/main/... //depot/rel/2.0/...</tt> and press
<b>Save</b>.</p>
)HELP")

HELP_PAGE(label, "Labels", R"HELP(
<p>A <a href="defs?ac=21#label">label</a> names a set of file revisions,
such as a release. The <b>Labels</b> tab lists them; a label's page shows
one and leads to its files.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The list: "Labels:", the filter block and a row per label with
<b>Label</b>, <b>Updated</b>, <b>Accessed</b>, <b>Owner</b> and
<b>Description</b>. A label's page: Label, Update,
Access, Owner, Description, Options (locked or unlocked), Revision and
View. <b>View Files in Label</b> lists the revisions the label holds, with
images for their text and diff; <b>View files in label as text</b> lists
them plainly.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>The filter</dt>
<dd><b>Label name contains:</b>, <b>Owner:</b>, <b>Updated:</b> and
<b>Accessed:</b> with <b>on</b>, <b>before</b> or <b>after</b> a date, and
<b>Include only labels with files in current path</b>; <b>Filter</b>,
<b>Reset Defaults</b>.</dd>
<dt>The menus</dt>
<dd><b>Create Label Spec...</b> and <b>Use Label as Template...</b>, <b>Edit
Label Spec...</b> (<a href="editlabel?ac=21">Editing a Label</a>), <b>Delete
Label Spec</b> (<a href="deletespec?ac=21">Deleting Specifications</a>),
<b>View Files in Label</b>, <b>Add/Replace Files...</b>
(<a href="labelsync?ac=21">Labeling Files</a>) and <b>Sync Workspace to
Label...</b> (<a href="sync?ac=21">Syncing Files</a>).</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No labels found.</dt>
<dd>No label matches the filter.</dd>
<dt>Invalid label name.</dt>
<dd>The address names a label beginning with "-".</dd>
<dt>There are more than 100 files. Look in the browser to retrieve them all.</dt>
<dd>The text list stops after 100 files; View Files in Label shows them
all.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Click <tt>rel-1.0</tt> in the list and choose <b>View Files in Label</b>:
<tt>//depot/rel/1.0/build.sh#2</tt> and the other released files.</p>
)HELP")

HELP_PAGE(editlabel, "Editing a Label", R"HELP(
<p><b>Edit Label Spec...</b>, <b>Create Label Spec...</b> and <b>Use Label as
Template...</b> show the form of a label; the template fills a new label
with another label's description, options and view.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Edit Label Spec:", "Create Label Spec:" or "Use Label nightly as
Template:", with <b>Label</b>, <b>Update</b>, <b>Access</b>, <b>Owner</b>,
<b>Description</b>, <b>Options</b>, <b>Revision</b> and <b>View</b>.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Label</b>, <b>Owner</b>, <b>Description</b></dt>
<dd>The name (of a new label), the owner and what it is for.</dd>
<dt><b>locked</b></dt>
<dd>A locked label's files cannot be changed until it is unlocked.</dd>
<dt><b>Revision</b></dt>
<dd>Optionally a revision (such as <tt>@28</tt>) that the label stands for.</dd>
<dt><b>View</b></dt>
<dd>On a new label: the current folder, or <b>As specified below:</b> one
depot path a line. The view limits which files the label may hold.</dd>
<dt><b>Save</b></dt>
<dd>Stores the label. To put files in it use <a href="labelsync?ac=21">Labeling
Files</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Label demo-label saved.</dt>
<dd>The label is stored.</dd>
<dt>Label '...' doesn't exist.</dt>
<dd>The label to use as template or to edit is not there.</dd>
<dt>Missing required field 'Label'.</dt>
<dd>A new label needs a name.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the label page of <tt>nightly</tt> choose <b>Use Label as
Template...</b>, name the new label <tt>nightly-0131</tt> and press
<b>Save</b>.</p>
)HELP")

HELP_PAGE(labelsync, "Labeling Files", R"HELP(
<p><b>Add/Replace Files...</b> of a label puts file revisions into the
label, adds to it, or takes files out.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Add/Replace Files for rel-1.0:" with the revision to use, the way
to change the label and the files. The link at the bottom lists the
files the label holds now.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Revision:</b></dt>
<dd><b>Workspace Revision</b> (the revisions your workspace has),
<b>Head Revision</b>, or <b>Label, Changelist or Date</b> typed beside it
(such as <tt>@28</tt>, <tt>@nightly</tt> or <tt>@2024/01/31</tt>).</dd>
<dt><b>Options:</b></dt>
<dd><b>Replace label contents completely</b>, <b>Add files to label</b>, or
<b>Remove files from label</b>.</dd>
<dt><b>Files:</b></dt>
<dd><b>All files in label view</b>, or <b>Files in this list (full path name
required)</b>: one depot path a line, such as <tt>//depot/main/src/...</tt>.</dd>
<dt><b>Preview Add/Replace</b> and <b>Add/Replace</b></dt>
<dd>The preview lists what would change and offers the button that
does it.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>You did not specify which files to labelsync. Please go back to the form and correct your entries under the 'Files' heading.</dt>
<dd>"Files in this list" was chosen with an empty list.</dd>
<dt>Error: Invalid revision: ...</dt>
<dd>The text beside "Label, Changelist or Date" is none of these.</dd>
<dt>... - added / ... - deleted / ... - updated</dt>
<dd>The server's answer for each file of the label.</dd>
<dt>Locked label 'rel-1.0' owned by 'alice'; use -f to force update.</dt>
<dd>A locked label can be changed only by its owner, who may unlock it
in its form (<a href="editlabel?ac=21">Editing a Label</a>).</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To label the main line as of changelist 28: on the label page of
<tt>nightly</tt> choose <b>Add/Replace Files...</b>, choose <b>Label,
Changelist or Date</b> with <tt>@28</tt>, keep <b>Replace label contents
completely</b>, type <tt>//depot/main/...</tt> into the list and press
<b>Preview Add/Replace</b>, then <b>Add/Replace</b>.</p>
)HELP")

HELP_PAGE(client, "Client Workspaces", R"HELP(
<p>A client workspace (see the <a href="defs?ac=21#client">Glossary</a>) is
where your files live on your machine. Q9Web shows each file's state in
the client it works in. The <b>Clients</b> tab lists the clients; a
client's page shows one and lets you switch to it.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The list: "Clients:", the filter block and a row per client with
<b>Client</b>, <b>Owner</b>, <b>Host</b>, <b>Updated</b>, <b>Accessed</b>,
<b>Root</b> and <b>Description</b>. A client's page: Client, Update, Access, Owner, Host, Description, Root,
Options, SubmitOptions, LineEnd and View, with an <b>Edit</b> button
(<a href="editclient?ac=21">Editing a Client</a>).</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>The filter</dt>
<dd><b>Client name contains:</b>, <b>Owner:</b>, <b>Host:</b>,
<b>Updated:</b> and <b>Accessed:</b> with a date, and <b>Exclude clients not
available for use</b> (those you may not switch to); <b>Filter</b>,
<b>Reset Defaults</b>.</dd>
<dt>The menus</dt>
<dd><b>Edit current client</b>, <b>View Client</b>, <b>Edit Client...</b> and
<b>Switch to Client</b>: the pages that follow work in that client
("Switched to client alice-ws.").</dd>
<dt>Choosing a client</dt>
<dd>The client is named by <tt>-c</tt> when Q9Web starts; in multi-user
mode you choose it after logging in (see
<a href="auth?ac=21#client">Choosing a client</a>). The Client field of the
<a href="settings?ac=21">Settings</a> page switches too.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<p>For browsers on other machines the administrator may restrict the
clients that can be used; a client that breaks a rule is refused with
one of:</p>
<dl>
<dt>Client may only be used by its owner / Locked client may only be used by its owner</dt>
<dd>Only clients you own (unless <tt>-s B</tt> or <tt>-s C</tt>).</dd>
<dt>Clients without a Host may not be used</dt>
<dd>Only clients bound to a host (unless <tt>-s G</tt>).</dd>
<dt>Client '...' can only be used on host machine '...'</dt>
<dd>The client belongs to another machine.</dd>
<dt>You are only allowed to use a client whose root begins with ...</dt>
<dd>Q9Web was started with <tt>-r</tt>.</dd>
<dt>You are not allowed to use a client whose root is null. / ... whose root contains ".."</dt>
<dd>Refused unless <tt>-s N</tt> or <tt>-s P</tt>.</dd>
<dt>Client does not exist - please enter a valid client name</dt>
<dd>The name typed on the Settings page is not a client of the server.</dd>
<dt>No clients found.</dt>
<dd>No client matches the filter.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Type <tt>bob</tt> into "Client name contains" and press <b>Filter</b>;
open <tt>bob-ws</tt> from the row's menu with <b>View Client</b> to see its
root and view.</p>
)HELP")

HELP_PAGE(editclient, "Editing a Client", R"HELP(
<p><b>Edit Client...</b> and <b>Edit current client</b> show the form of a
client workspace; a new client name typed on the
<a href="settings?ac=21">Settings</a> page opens the same form to create
it.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Edit Client:" with <b>Client</b>, <b>Update</b>, <b>Access</b>,
<b>Owner</b>, <b>Host</b>, <b>Description</b>, <b>Root</b>, <b>AltRoots</b>,
<b>Options</b>, <b>SubmitOptions</b>, <b>LineEnd</b> and <b>View</b>. A browser
on another machine sees Owner, Root and AltRoots as text unless the
administrator allows changing them (<tt>-s E</tt>).</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><b>Host</b>, <b>Root</b>, <b>AltRoots</b></dt>
<dd>The machine the client belongs to (empty for any) and the folders of
the workspace on it.</dd>
<dt><b>Options</b></dt>
<dd><b>Unopened files writable on client (allwrite)</b>, <b>Client spec
write-protected (locked)</b>, <b>Compression between client/server
(compress)</b>, <b>Sync deletes empty client directories (rmdir)</b>,
<b>Mod time set to depot submit time (modtime)</b>, <b>Sync overwrites
writable unopened files (clobber)</b>.</dd>
<dt><b>SubmitOptions</b></dt>
<dd>What a submit does with unchanged files: submitunchanged,
revertunchanged or leaveunchanged, each optionally +reopen.</dd>
<dt><b>LineEnd</b></dt>
<dd>The line endings of text files in the workspace: local, unix, mac,
win or share.</dd>
<dt><b>View</b></dt>
<dd>One mapping a line, depot path then workspace path, such as
<tt>//depot/main/... //alice-ws/main/...</tt>.</dd>
<dt><b>Save</b></dt>
<dd>Stores the client.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Client alice-ws saved.</dt>
<dd>The client is stored.</dd>
<dt>You have entered the name of an existing client. / ... is the name of an existing client. Do you want to switch to this client?</dt>
<dd><b>Yes</b> switches to it, <b>No</b> keeps your client.</dd>
<dt>You are not allowed to create new clients.</dt>
<dd>Browsers on other machines create clients only under <tt>-s D</tt>.</dd>
<dt>The Client must begin with ...</dt>
<dd>Under <tt>-r</tt> a new client's root is fixed by the administrator.</dd>
<dt>Invalid client name.</dt>
<dd>The name begins with "-" or would not be accepted for a login.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To leave out a folder you never need: open <b>Edit current client</b>,
add the line <tt>-//depot/main/data/... //alice-ws/main/data/...</tt> to
the View and press <b>Save</b>.</p>
)HELP")

HELP_PAGE(user, "Users", R"HELP(
<p>The <b>Users</b> tab lists the users of the server; a user's page
shows one.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The list: "Users:", the filter block and a row per user with
<b>Name</b>, <b>E-mail</b>, <b>Updated</b>, <b>Accessed</b> and <b>Full name</b>.
A user's page: User, Email, Update, Access,
FullName, JobView and Reviews, the paths whose changes the user
follows, with a feed of them. Your own page has an <b>Edit</b> button.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>The filter</dt>
<dd><b>User name contains:</b>, <b>Updated:</b> and <b>Accessed:</b> with a
date; <b>Filter</b>, <b>Reset Defaults</b>.</dd>
<dt><b>Edit current user</b>, <b>Edit</b></dt>
<dd>Opens <a href="edituser?ac=21">Editing a User</a>.</dd>
<dt>The feed images</dt>
<dd>The changelists of the reviewed paths and the jobs of the JobView as
<a href="rss?ac=21">feeds</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>No users found.</dt>
<dd>No user matches the filter.</dd>
<dt>Invalid user name.</dt>
<dd>The address names a user beginning with "-".</dd>
</dl>
<p>E-mail addresses are hidden from browsers on other machines when the
administrator asks so (<tt>-s x</tt>); your own stays visible.</p>
<h4><a name="example">Example</a></h4>
<p>Click <tt>alice</tt> in the list: her page shows
<tt>alice@example.com</tt> and the review <tt>//depot/main/...</tt>.</p>
)HELP")

HELP_PAGE(edituser, "Editing a User", R"HELP(
<p><b>Edit current user</b> (or <b>Edit</b> on your user's page) shows the
form of your user.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Edit User:" with <b>User</b>, <b>Email</b>, <b>Update</b>, <b>Access</b>,
<b>FullName</b>, <b>JobView</b>, <b>Password</b> and <b>Reviews</b>. The
password is never shown: the field holds asterisks.</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt><b>Email</b>, <b>FullName</b></dt>
<dd>How others reach and see you.</dd>
<dt><b>JobView</b></dt>
<dd>A job expression (such as <tt>Status=open User=alice</tt>) whose jobs
your job feed lists.</dd>
<dt><b>Reviews</b></dt>
<dd>Depot paths, one a line, whose submitted changes you follow (your
reviews feed).</dd>
<dt><b>Password</b></dt>
<dd>Left as asterisks, the password stays. To change it use the
<a href="settings?ac=21#password">Settings</a> page.</dd>
<dt><b>Save</b></dt>
<dd>Stores the user.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>User alice saved.</dt>
<dd>The user is stored.</dd>
<dt>User alice not changed.</dt>
<dd>Nothing was different.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>Add <tt>//docs/...</tt> as a second line of Reviews and press <b>Save</b>;
the reviews feed of your user page now includes the documentation.</p>
)HELP")

HELP_PAGE(deletespec, "Deleting Specifications", R"HELP(
<p><b>Delete Job</b>, <b>Delete Label Spec</b> and <b>Delete Branch Spec</b> ask
before they delete: a deleted spec cannot be brought back from
Q9Web.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>"Delete Job:", "Delete Label Spec:" or "Delete Branch Spec:", then
"You are about to delete job spec job000003. Are you sure you want to
do this?" with a link to the spec.</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt><b>Yes</b></dt>
<dd>Deletes it; the result page ("Job -d job000003 Result") shows the
server's answer.</dd>
<dt><b>No</b></dt>
<dd>Returns to the spec's page; nothing is deleted.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Job job000003 deleted. / Label nightly deleted. / Branch main-to-rel-1.0 deleted.</dt>
<dd>It is gone.</dd>
<dt>Invalid job name. / Invalid label name. / Invalid branch name.</dt>
<dd>The name begins with "-"; nothing was run.</dd>
<dt>Requested URL is invalid in this context.</dt>
<dd>The delete's address was opened without the question.</dd>
</dl>
<p>A locked label or branch spec can be deleted only by its owner; others
get "Locked label 'rel-1.0' owned by 'alice'; use -f to force update.".</p>
<h4><a name="example">Example</a></h4>
<p>On the Labels tab open the menu of <tt>nightly-0131</tt>, choose
<b>Delete Label Spec</b> and answer <b>Yes</b>.</p>
)HELP")
