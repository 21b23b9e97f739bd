// The texts of the built-in help pages (the user guide): the guide's
// frame, administration, sessions and browsing. The pages of the file
// operations and of changelists, jobs and specifications are in
// helpoperations.cpp and helpspecs.cpp.
#include "web/session/helptext.h"

// --- the guide's frame ------------------------------------------------------

HELP_PAGE(roadmap, "Road Map", R"HELP(
<p>Q9Web shows a version-control server in your web browser: the folders
and files of its depot and of your client workspace, with the state of
every file, and lets you change them: open files, submit changelists,
sync, integrate and resolve, and keep branches, labels, clients, users
and jobs. This guide describes the pages Q9Web offers.</p>
<dl>
<dt><b>Starting</b></dt>
<dd><a href="quickstart?ac=21">Getting Started</a>: the first steps after Q9Web starts.<br>
<a href="auth?ac=21">Logging in and out</a>: the login page, the session, logging out.<br>
<a href="howto?ac=21">How To...</a>: short recipes for common tasks.<br>
<a href="tips?ac=21">Browser Tips</a>: what the browser must allow, bookmarks and permalinks.<br>
<a href="controlpanel?ac=21">Menu bar and toolbar</a>: the tabs and buttons of every page.</dd>
<dt><b>Browsing</b></dt>
<dd><a href="pathbrowser?ac=21">The folder page</a>: folders and files with their state.<br>
<a href="restrictfiles?ac=21">Filters</a>: showing only opened, unsynced or unresolved files.<br>
<a href="findfiles?ac=21">Finding files</a>: the file-name pattern.<br>
<a href="filebrowser?ac=21">The file page</a>: one file's status and text.<br>
<a href="filelog?ac=21">File history</a>: revisions, integrations and annotations.<br>
<a href="diffing?ac=21">Comparing files</a>: diffs side by side.<br>
<a href="browsemodes?ac=21">Browse modes</a>: depot, client and workspace views.<br>
<a href="arcl?ac=21">Archive Lens</a>: browsing as of a past date or changelist.<br>
<a href="thumbnails?ac=21">Thumbnails</a>: pictures of image files.<br>
<a href="help_filetypes?ac=21">File types</a>: what the type names of the listing mean.</dd>
<dt><b>Working with files</b></dt>
<dd><a href="sync?ac=21">Syncing files</a> and <a href="remove?ac=21">removing them from the workspace</a>.<br>
<a href="edit?ac=21">Opening files for edit</a>, <a href="addselect?ac=21">choosing new files to add</a>,
<a href="add?ac=21">adding them</a> and <a href="delete?ac=21">deleting files</a>.<br>
<a href="filetype?ac=21">Changing file types</a>.<br>
<a href="lock?ac=21">Locking</a> and <a href="unlock?ac=21">unlocking</a> files.<br>
<a href="revert?ac=21">Reverting files</a>: giving up changes.<br>
<a href="integrate?ac=21">Integrating</a>: <a href="integfb?ac=21">a file</a> or
<a href="integpb?ac=21">folders and branches</a>.<br>
<a href="resolve?ac=21">Resolving files</a>: merging changes.<br>
<a href="launcheditor?ac=21">The local editor</a> and other <a href="helper?ac=21">helper applications</a>.<br>
<a href="result?ac=21">Command results</a>: what an operation did.</dd>
<dt><b>Changelists and jobs</b></dt>
<dd><a href="pendingchangelists?ac=21">Pending changelists</a> and
<a href="editpending?ac=21">their form</a>.<br>
<a href="submit?ac=21">Submitting changelists</a>.<br>
<a href="submittedchangelists?ac=21">Submitted changelists</a> and
<a href="describe?ac=21">a changelist's details</a>.<br>
<a href="job?ac=21">Jobs</a>, <a href="editjob?ac=21">editing a job</a> and
<a href="jobfields?ac=21">the job fields</a>.</dd>
<dt><b>Branches, labels, clients and users</b></dt>
<dd><a href="branch?ac=21">Branches</a> and <a href="editbranch?ac=21">editing one</a>.<br>
<a href="label?ac=21">Labels</a>, <a href="editlabel?ac=21">editing one</a> and
<a href="labelsync?ac=21">labeling files</a>.<br>
<a href="client?ac=21">Client workspaces</a> and <a href="editclient?ac=21">editing one</a>.<br>
<a href="user?ac=21">Users</a> and <a href="edituser?ac=21">editing your user</a>.<br>
<a href="deletespec?ac=21">Deleting specifications</a>.</dd>
<dt><b>Your session</b></dt>
<dd><a href="settings?ac=21">Settings</a>: client, password, display and diff options, defaults.<br>
<a href="commands?ac=21">Running commands</a>: the command bar and commands in the address,
with <a href="xml?ac=21">XML output</a>.<br>
<a href="rss?ac=21">Feeds</a>: RSS feeds of changelists and jobs.<br>
<a href="serverinfo?ac=21">Information</a>: the server, the browser and how Q9Web was started.</dd>
<dt><b>Reference</b></dt>
<dd><a href="defs?ac=21">Glossary</a>: the words of the version-control server.<br>
<a href="actioncodes?ac=21">Addresses</a>: how Q9Web's URLs are built.<br>
<a href="errors?ac=21">Messages</a>: what the error messages mean.<br>
<a href="browseonly?ac=21">Viewer modes</a>: browse-only operation.<br>
<a href="index?ac=21">Administration</a>: starting, connecting and stopping Q9Web.</dd>
</dl>
)HELP")

HELP_PAGE(quickstart, "Getting Started", R"HELP(
<p>Open the address that Q9Web printed when it started (for example
<tt>http://myhost:8080/</tt>) in your browser.</p>
<ol>
<li><b>Log in.</b> Unless Q9Web runs without authentication, the first
page is the login form: type your user name and password of the
version-control server. In multi-user mode you then choose the client
workspace to work in. See <a href="auth?ac=21">Logging in and out</a>.</li>
<li><b>Browse.</b> The <b>Files</b> tab shows the folder page: the depots
of the server, then their folders and files. Click a folder to open it,
a file to see its status. See <a href="pathbrowser?ac=21">The folder page</a>.</li>
<li><b>Narrow the list.</b> The filter block above the list shows only
opened, unsynced or unresolved files, or the files whose names match a
pattern. See <a href="restrictfiles?ac=21">Filters</a>.</li>
<li><b>Choose how pages look.</b> The <b>Settings</b> tab holds your
client, your password and the display options; <b>Save as Default</b>
keeps them for your next visit. See <a href="settings?ac=21">Settings</a>.</li>
<li><b>Ask for help.</b> The Help button of the toolbar opens the page of
this guide that belongs to the page you are on.</li>
</ol>
)HELP")

HELP_PAGE(howto, "How To...", R"HELP(
<dl>
<dt><b>Change a file and submit the change</b></dt>
<dd>On the file page choose <b>Open for Edit...</b> and press <b>Open for
edit</b>; change the file (with <b>Edit workspace file in Q9Web</b> or
your own editor); then press the toolbar's <b>Submit default
changelist</b> button, type a description and press <b>Submit</b>. See
<a href="edit?ac=21">Opening Files for Edit</a> and
<a href="submit?ac=21">Submitting Changelists</a>.</dd>
<dt><b>Get the newest files</b></dt>
<dd>On the folder page press <b>Sync to head revisions</b>, or choose
<b>Sync...</b> for a revision, changelist or label. See
<a href="sync?ac=21">Syncing Files</a>.</dd>
<dt><b>Add new files</b></dt>
<dd>Choose <b>Open for Add...</b> on their folder, press <b>Continue</b>, then
<b>Open for add</b>, and submit. See <a href="addselect?ac=21">Adding Files
from the Workspace</a>.</dd>
<dt><b>Undo my changes to a file</b></dt>
<dd>Choose <b>Revert...</b> on the file and confirm. See
<a href="revert?ac=21">Reverting Files</a>.</dd>
<dt><b>Bring a fix into a release branch</b></dt>
<dd>Choose <b>Integrate Using Branch Spec...</b> on the branch, then
resolve and submit. See <a href="integrate?ac=21">Integrating</a> and
<a href="resolve?ac=21">Resolving Files</a>.</dd>
<dt><b>Mark the files of a release</b></dt>
<dd>Create a label (<a href="editlabel?ac=21">Editing a Label</a>) and put
the files in it with <b>Add/Replace Files...</b> (<a href="labelsync?ac=21">Labeling
Files</a>).</dd>
<dt><b>Find who changed a file and why</b></dt>
<dd>Open the file page: its history lists each revision's changelist,
user and description; the changelist number opens its
<a href="describe?ac=21">details</a>.</dd>
<dt><b>See which files I have opened</b></dt>
<dd>On the folder page, choose "Opened files" in the filter block and
press the filter button. "Opened files - all clients" shows the files
every client has opened. See <a href="restrictfiles?ac=21">Filters</a>.</dd>
<dt><b>Find a file by its name</b></dt>
<dd>Type a pattern such as <tt>*.c</tt> into the filter block's name field.
See <a href="findfiles?ac=21">Finding files</a>.</dd>
<dt><b>See the files of my workspace instead of the depot</b></dt>
<dd>Use the workspace button of the folder page's toolbar. See
<a href="browsemodes?ac=21">Browse modes</a>.</dd>
<dt><b>Choose the columns of the detailed list</b></dt>
<dd>Switch the folder page to its details display and open the column
chooser; uncheck the columns you do not want and press OK. See
<a href="pathbrowser?ac=21#columns">Columns</a>.</dd>
<dt><b>Work in another client workspace</b></dt>
<dd>Type the client's name into the Client field of the Settings page and
press Save. See <a href="client?ac=21">Client workspaces</a>.</dd>
<dt><b>Change my password</b></dt>
<dd>Use the Change Password section of the Settings page. See
<a href="settings?ac=21#password">Settings</a>.</dd>
<dt><b>Look at the depot as it was last month</b></dt>
<dd>Turn Archive Lens on in the Settings page with a date or a changelist
number. See <a href="arcl?ac=21">Archive Lens</a>.</dd>
<dt><b>Keep my settings for the next visit</b></dt>
<dd>Press <b>Save as Default</b> on the Settings page; <b>Restore
Defaults</b> forgets them again.</dd>
<dt><b>Open a workspace file in my editor</b></dt>
<dd>From the file page of a file in your workspace, on the machine that
runs Q9Web. See <a href="launcheditor?ac=21">The local editor</a>.</dd>
<dt><b>Log out</b></dt>
<dd>Press the Logout button of the toolbar. See <a href="auth?ac=21#logout">Logging out</a>.</dd>
</dl>
)HELP")

HELP_PAGE(tips, "Browser Tips", R"HELP(
<ul>
<li><b>Scripts.</b> Menus, the collapsible filter block and the column
chooser's window use JavaScript. Without scripts the pages still work:
links and forms lead to the same places.</li>
<li><b>Cookies.</b> Q9Web keeps your login in a cookie (sealed, so it
cannot be read or changed) and your saved defaults, filters and open or
closed blocks in cookies of their own. A browser that refuses cookies
asks for the password again on every page.</li>
<li><b>Addresses.</b> Every page's address holds its state: the folder,
the browse mode and your display options. Bookmark a page to come back
to it as it was. The <b>Permalink</b> at the bottom of a page is the
address without passing settings, good for sending to others.</li>
<li><b>Back and Reload.</b> The pages described in this guide may be
reloaded and revisited freely: showing them changes nothing on the
server.</li>
<li><b>Other sites.</b> Q9Web refuses a request that changes something
(a form post) when it comes from a page of another site, and its pages
cannot be shown in frames of other sites.</li>
<li><b>Images.</b> The small images of the pages are built into Q9Web;
a browser that speaks HTTP/1.1 keeps them for a day.</li>
</ul>
)HELP")

HELP_PAGE(defs, "Glossary", R"HELP(
<dl>
<dt><a name="depot"><b>Depot</b></a></dt>
<dd>A tree of files kept by the version-control server, with every
revision of every file. Depot paths begin with two slashes:
<tt>//depot/main/README.txt</tt>.</dd>
<dt><a name="client"><b>Client workspace (client)</b></a></dt>
<dd>A named set of files on a user's machine: its root folder and its
view, which maps depot paths to paths under the root.</dd>
<dt><a name="view"><b>Client view</b></a></dt>
<dd>The mapping of a client from depot paths to workspace paths. Files
outside the view are not in the workspace.</dd>
<dt><a name="revision"><b>Revision</b></a></dt>
<dd>One stored version of a file, numbered from 1. The <b>head
revision</b> is the newest; the <b>have revision</b> is the one your
workspace holds.</dd>
<dt><a name="changelist"><b>Changelist</b></a></dt>
<dd>A numbered set of file changes. A <b>pending</b> changelist holds
files opened in a client; a <b>submitted</b> changelist is stored in the
depot for good.</dd>
<dt><a name="opened"><b>Opened file</b></a></dt>
<dd>A file a client has opened for add, edit, delete, branch or
integrate; the change is pending until it is submitted.</dd>
<dt><a name="synced"><b>Synced, unsynced</b></a></dt>
<dd>A workspace file is synced when it holds the head revision; unsynced
when a newer revision is in the depot.</dd>
<dt><a name="unresolved"><b>Unresolved</b></a></dt>
<dd>An opened file with changes from another revision that still have to
be merged into it.</dd>
<dt><a name="label"><b>Label</b></a></dt>
<dd>A name for a set of file revisions.</dd>
<dt><a name="branch"><b>Branch</b></a></dt>
<dd>A named mapping between two depot trees whose files are copied and
merged between them.</dd>
<dt><a name="job"><b>Job</b></a></dt>
<dd>A record of a task or defect, which changelists can fix.</dd>
<dt><a name="state"><b>State</b></a></dt>
<dd>Q9Web's settings of a page (browse mode, client, display options),
carried in the page's address. See <a href="actioncodes?ac=21">Addresses</a>.</dd>
<dt><a name="archivelens"><b>Archive Lens</b></a></dt>
<dd>Browsing the depot as it was at a date or changelist. See
<a href="arcl?ac=21">Archive Lens</a>.</dd>
</dl>
)HELP")

HELP_PAGE(actioncodes, "Addresses", R"HELP(
<p>Every Q9Web address has up to three parts:</p>
<pre>
http://host:port/@state@//depot/path/name?ac=NN&amp;key=value
</pre>
<dl>
<dt><b>State</b></dt>
<dd>An optional block between two "@" characters: the page's settings as
<tt>key=value</tt> pairs joined by "&amp;". Links of a page carry its state
on, so settings stay as they were. Some keys:
<tt>md</tt> the browse mode (<tt>d</tt> depot, <tt>c</tt> client view,
<tt>w</tt> workspace); <tt>cl</tt> the client; <tt>sr</tt> the Archive Lens
date or changelist; <tt>hd</tt> the hidden columns of the detailed list;
<tt>dw</tt>, <tt>dc</tt>, <tt>dl</tt> and <tt>rw</tt> the diff settings;
<tt>pc</tt> the page-content limit; <tt>ra</tt>, <tt>rc</tt> and <tt>rg</tt>
the recent-activity, command and go-to bars.</dd>
<dt><b>Object path</b></dt>
<dd>The depot or workspace path of the folder or file the page is about.
A folder path ends with "/".</dd>
<dt><b>Query</b></dt>
<dd>The action code <tt>ac</tt> says which page to show; further keys are
the page's arguments.</dd>
</dl>
<p><b>Action codes of some pages:</b></p>
<table border="0" cellpadding="2" cellspacing="0">
<tr><td>83</td><td>the folder page; 56 to 62 with a filter of files</td></tr>
<tr><td>22</td><td>the file page with its history</td></tr>
<tr><td>70</td><td>open the file in the local editor</td></tr>
<tr><td>31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42</td><td>the forms of a folder: sync, edit,
add, delete, file type, remove, integrate, resolve, lock, unlock, revert</td></tr>
<tr><td>32</td><td>the choice of files to submit</td></tr>
<tr><td>74, 12</td><td>the pending changelists, one changelist's form (<tt>arg</tt> its number)</td></tr>
<tr><td>43, 10</td><td>the submitted changelists, one changelist (its number as the object name)</td></tr>
<tr><td>82, 14, 121</td><td>the branches, a branch, its form</td></tr>
<tr><td>77, 16, 117</td><td>the labels, a label, its form</td></tr>
<tr><td>80, 15, 75</td><td>the clients, a client, its form</td></tr>
<tr><td>81, 17, 76</td><td>the users, a user, its form</td></tr>
<tr><td>107, 111, 108</td><td>the jobs, a job, its form</td></tr>
<tr><td>160, 161, 201</td><td>a command in the address: text, tagged fields, XML</td></tr>
<tr><td>164 to 167</td><td>the feeds</td></tr>
<tr><td>79</td><td>the Settings page; its form posts to 97</td></tr>
<tr><td>199</td><td>the column chooser; its form posts to 200</td></tr>
<tr><td>151</td><td>the Information page</td></tr>
<tr><td>21</td><td>a page of this guide, named by the object name</td></tr>
<tr><td>20</td><td>a built-in image, named by the object name</td></tr>
<tr><td>168, 169</td><td>logging out</td></tr>
<tr><td>182</td><td>the client choice of multi-user mode</td></tr>
</table>
<p>A page that changes something opens only from a page of this Q9Web,
not from a typed or bookmarked address.</p>
)HELP")

// --- starting and administering --------------------------------------------

HELP_PAGE(index, "Administering Q9Web", R"HELP(
<p>Q9Web is one program, <tt>q9web</tt>, that is its own web server. Each
browser request is served by a process of its own, which connects to the
version-control server, runs the commands the page needs and ends.</p>
<h4><a name="starting">Starting</a></h4>
<pre>
q9web [ -p server:port ] [ -u user ] [ -c client ] [ -w webport ] [ options ]
</pre>
<p>On start-up Q9Web prints the address to open. The web port is
<tt>-w</tt>, else the setting Q9WEBPORT, else a number made from your user
id. Started by root, Q9Web needs <tt>-U user</tt> and becomes that user
once the port is open. <tt>q9web -h</tt> prints the options:</p>
<table border="0" cellpadding="2" cellspacing="0">
<tr><td valign="top"><tt>-p port</tt></td><td>the version-control server (default Q9PORT)</td></tr>
<tr><td valign="top"><tt>-u user</tt>, <tt>-c client</tt></td><td>the user and client (defaults Q9USER, Q9CLIENT)</td></tr>
<tr><td valign="top"><tt>-w number</tt></td><td>the web port</td></tr>
<tr><td valign="top"><tt>-M</tt></td><td>multi-user mode: every browser logs in as its own user and chooses a client</td></tr>
<tr><td valign="top"><tt>-g group</tt></td><td>with -M: only members of this group may log in</td></tr>
<tr><td valign="top"><tt>-b</tt>, <tt>-B</tt></td><td>browse-only viewer, without or with authentication; see <a href="browseonly?ac=21">Viewer modes</a></td></tr>
<tr><td valign="top"><tt>-P password</tt></td><td>the password of the -b viewer</td></tr>
<tr><td valign="top"><tt>-l</tt></td><td>serve browsers on this machine only</td></tr>
<tr><td valign="top"><tt>-s letters</tt></td><td>security flags; see <a href="#security">below</a></td></tr>
<tr><td valign="top"><tt>-r path</tt></td><td>only clients whose roots begin with this path</td></tr>
<tr><td valign="top"><tt>-d path</tt></td><td>the default file filter</td></tr>
<tr><td valign="top"><tt>-T letters</tt></td><td>the tabs to show, by first letter (default fpsblcuj)</td></tr>
<tr><td valign="top"><tt>-m file</tt></td><td>a custom MIME type map</td></tr>
<tr><td valign="top"><tt>-L file</tt></td><td>log every request to this file</td></tr>
<tr><td valign="top"><tt>-H host</tt>, <tt>-C charset</tt></td><td>the host name and character set for the client</td></tr>
<tr><td valign="top"><tt>-i</tt></td><td>serve one request on standard input and output (for inetd)</td></tr>
<tr><td valign="top"><tt>-U user</tt></td><td>the user to become when started by root</td></tr>
<tr><td valign="top"><tt>-v level</tt>, <tt>-V</tt></td><td>debug levels; print the version</td></tr>
</table>
<h4><a name="security">Security flags</a></h4>
<p>The letters of <tt>-s</tt> restrict or allow what browsers on other
machines may do (q and s apply to every browser):
a no switching of clients; B unowned clients allowed; C all clients
allowed; D creating clients allowed; E editing a client's root allowed;
F start-up flags shown on the <a href="serverinfo?ac=21">Information</a> page;
G clients with an empty Host allowed; h no branching history; i no
integrations; L symbolic links allowed; N clients with a null root
allowed; P clients with ".." in their root allowed; q the folder page
links straight to files; r no raw commands; s links use https; w no
workspace links; x no e-mail addresses.</p>
<h4><a name="https">https</a></h4>
<p>Q9Web itself speaks plain HTTP. To serve browsers over https, put an
SSL wrapper in front of it and start Q9Web with <tt>-s s</tt>, so that the
links of its pages begin with https. Do not run a proxy on the same
machine in front of Q9Web without care: its browsers would all count as
local ones.</p>
<h4><a name="connecting">Connecting</a></h4>
<p>Q9Web connects to the server named by <tt>-p</tt> (plain TCP, or TLS with
the <tt>ssl:</tt> prefix). In the no-authentication modes a browser may
switch to another server only among the addresses of the setting
Q9WEBSERVERS (blanks or commas between them).</p>
<h4><a name="settings">Settings</a></h4>
<p>Read from the environment or the configuration file named by Q9CONFIG:
Q9WEBPORT the web port; Q9WEBLOG the request log; Q9WEBMAXBODY the largest
request body in bytes; Q9WEBTIMEOUT the seconds a request may take to
arrive; Q9WEBIDLETIMEOUT the seconds a connection may move no byte of its
request or its page; Q9WEBHEADTIMEOUT the seconds a request's head may take;
Q9WEBMINRATE the bytes a second a request or a page must keep up once the
browser was waited on for Q9WEBRATEGRACE seconds; Q9WEBDEADLINE the seconds a request may wait on the server;
Q9WEBMAXCHILDREN the requests served at once; Q9WEBSERVERS the other
servers a browser may choose; Q9WEBIMAGES the folder of local images;
Q9EDITOR the <a href="launcheditor?ac=21">local editor</a>.</p>
<h4><a name="favicon">The site icon and local images</a></h4>
<p>Q9Web has a site icon built in. An image name with a "." that is not
built in is looked up in the folder named by Q9WEBIMAGES: only a plain
file of that folder that holds a PNG, JPEG or GIF image is served.</p>
<h4><a name="stopping">Stopping</a></h4>
<p>Interrupt Q9Web or send it SIGTERM: it stops serving and ends the
requests in progress. SIGHUP makes it open its listening port anew.</p>
)HELP")

HELP_PAGE(browseonly, "Viewer Modes", R"HELP(
<p>Started with <tt>-b</tt> or <tt>-B</tt>, Q9Web is a browse-only viewer:
its pages show depots, folders, files and their state, but every page
that would change something is refused with "Operation not allowed in
browse-only mode." and the menus do not offer such pages.</p>
<ul>
<li><tt>-b</tt>: no login. Every browser sees the server as the user given
with <tt>-u</tt> (and <tt>-P</tt> as that user's password).</li>
<li><tt>-B</tt>: every browser logs in with its own user name and
password; see <a href="auth?ac=21">Logging in</a>.</li>
</ul>
<p>In the viewer modes the Settings page offers "Enable page caching" and
no password or server fields; see <a href="settings?ac=21">Settings</a>.</p>
)HELP")

// --- sessions -----------------------------------------------------------------

HELP_PAGE(auth, "Logging In and Out", R"HELP(
<h4><a name="login">Logging in</a></h4>
<p>The login page asks for your user name and password of the
version-control server. After a successful login your browser keeps a
sealed login cookie for this Q9Web; a server that uses tickets gives the
login a ticket, which lives only in that cookie. When Q9Web restarts,
every browser logs in again.</p>
<p>"Unauthorized Quorvant user or incorrect password." means the server
did not accept the name or the password; try again.</p>
<h4><a name="client">Choosing a client</a></h4>
<p>In multi-user mode (<tt>-M</tt>) you choose the client workspace to work
in after logging in: one of your clients, a new name, or none for
browsing only. The choice can be changed later on the
<a href="settings?ac=21">Settings</a> page.</p>
<h4><a name="logout">Logging out</a></h4>
<p>The Logout button of the toolbar ends your login on the server and
makes the browser forget it. If your browser keeps offering the old
credentials, close the browser.</p>
)HELP")

HELP_PAGE(settings, "Settings", R"HELP(
<p>The Settings page (the <b>Settings</b> tab) holds the options of your
pages. Q9Web stores none of them on the server: they travel in the
address of every page, and <b>Save as Default</b> keeps them in a cookie of
your browser.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The title "Settings:" and one section per group of options, each
filled in with the settings of the page you came from.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt><a name="client"><b>Change Client</b></a></dt>
<dd>The client workspace to work in; see <a href="client?ac=21">Client
workspaces</a>. Not offered to browsers on other machines when the
administrator does not allow switching clients. A name the server does
not know opens the form that creates it (<a href="editclient?ac=21">Editing
a Client</a>) where that is allowed.</dd>
<dt><a name="port"><b>Change Port</b></a></dt>
<dd>Only when Q9Web runs without authentication: the server to connect
to, one of the addresses the administrator allows.</dd>
<dt><a name="password"><b>Change Password</b></a></dt>
<dd>Type the <b>Old password</b> and the <b>New password</b> twice. Leave
all three empty to keep your password.</dd>
<dt><a name="arcl"><b>Archive Lens&#174;</b></a></dt>
<dd><b>Off</b>, or <b>On</b> with a date (yyyy/mm/dd) or a changelist
number: the pages show the depot as it was then; see
<a href="arcl?ac=21">Archive Lens</a>. Not offered in the workspace
view.</dd>
<dt><a name="diff"><b>Diff/Resolve</b></a></dt>
<dd><b>Diff format</b>: Two pane (full file), Two pane (context diffs) with
its <b>Context lines</b>, Diffs only, RCS, Unified format or Summary.
<b>Two pane line wrapping</b>: Wrap lines, ignoring tabs; Wrap lines; Do
not wrap lines. <b>Diffs shown</b>: All, Ignore whitespace changes,
Ignore all whitespace, Ignore line endings. <b>Diffs used for resolving
files</b>: All, Ignore whitespace changes, Ignore all whitespace. See
<a href="diffing?ac=21">Comparing Files</a>.</dd>
<dt><a name="thumbnails"><b>Thumbnails</b></a></dt>
<dd>The <b>Thumbnail size</b>, <b>Autowrap thumbnails</b>, <b>Magnify small
thumbnails</b>, <b>Show thumbnail borders</b> and the <b>Thumbnail
columns</b> (1 - 10); see <a href="thumbnails?ac=21">Thumbnails</a>.</dd>
<dt><a name="misc"><b>Miscellaneous</b></a></dt>
<dd>The <b>Page content limit</b> (a page larger than this is cut short
with a warning; default 1024 K bytes); disabling popup menus and
thumbnail autowrapping for older browsers; disabling the enhanced
annotate display; always showing job fixes on the job's page; line
numbers when showing file text; content history instead of branching
history; the Q9 command log below each page.</dd>
<dt><b>Save</b>, <b>Save as Default</b>, <b>Restore Defaults</b></dt>
<dd><b>Save</b> applies the settings to this and the following pages.
<b>Save as Default</b> also keeps them for your next visit; <b>Restore
Defaults</b> returns to Q9Web's own settings and forgets the saved
ones.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Error: Must type new password twice.</dt>
<dd>One of the two New password fields is empty.</dd>
<dt>Error: New password strings do not match.</dt>
<dd>The two New password fields differ.</dd>
<dt>Client does not exist - please enter a valid client name</dt>
<dd>The server has no client of that name, and you may not create one.</dd>
<dt>Error: Invalid client name.</dt>
<dd>The name begins with "-" or holds characters a client name cannot.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>To compare files ignoring whitespace from now on: choose <b>Ignore all
whitespace</b> under Diffs shown and press <b>Save as Default</b>.</p>
)HELP")

HELP_PAGE(serverinfo, "Information", R"HELP(
<p>The Information page (the toolbar's Information button, or the
header's server link) tells how Q9Web and the server are set up.</p>
<h4><a name="shows">What the page shows</a></h4>
<ul>
<li><b>Application</b>: the Q9Web version, its mode (standard or viewer,
single or multi user) and your browser's identification.</li>
<li><b>Server</b>: what the version-control server reports about itself
and your connection: user and client names, the client's host and root,
addresses, the server's root, date, uptime, version and license.</li>
<li><b>Startup Flags</b>: the options Q9Web was started with, each
explained. They are shown to a browser on the machine that runs Q9Web,
and to others only when the administrator started Q9Web with the
security flag F. A password given with <tt>-P</tt> is shown as
asterisks.</li>
</ul>
<h4><a name="controls">Controls</a></h4>
<p>The page only shows; the options are those of
<a href="index?ac=21#starting">Administration</a>.</p>
<h4><a name="messages">Messages</a></h4>
<p>When the server cannot be reached, its section shows the server's
error in red instead of the fields; the Application section is still
shown.</p>
<h4><a name="example">Example</a></h4>
<pre>
Q9Web mode:    Standard (enabled sync/edit/add/delete etc.); single user
Client root:   /home/alice/ws
Startup Flags: -p ssl:vcs.example:4000  Quorvant server port number
</pre>
)HELP")

HELP_PAGE(controlpanel, "Menu Bar and Toolbar", R"HELP(
<p>Every page begins with the header bar (the logo, the server, your user
and your client, and the "Path:" field that opens a depot or workspace
path), the menu bar with its tabs and the toolbar.</p>
<dl>
<dt><b>The tabs</b></dt>
<dd><b>Files</b>: the <a href="pathbrowser?ac=21">folder page</a>, or the
<a href="filebrowser?ac=21">file page</a> of the current file.<br>
<b>Pending</b>: your <a href="pendingchangelists?ac=21">pending changelists</a>.<br>
<b>Submitted</b>: the <a href="submittedchangelists?ac=21">submitted changelists</a>.<br>
<b>Branches</b>, <b>Labels</b>, <b>Clients</b>, <b>Users</b>: the lists of
<a href="branch?ac=21">branches</a>, <a href="label?ac=21">labels</a>,
<a href="client?ac=21">clients</a> and <a href="user?ac=21">users</a>.<br>
<b>Jobs</b>: the <a href="job?ac=21">job list</a>.<br>
<b>Settings</b>: the <a href="settings?ac=21">Settings</a> page.</dd>
<dt><b>The toolbar</b></dt>
<dd>On the left the tab's own links and its <b>Actions</b> menu (for
example the operations of a folder, or Create Branch Spec...); on the
Files tab the buttons of the folder or file. Then <b>Cancel</b>, which
stops a long command, and <b>Logout</b> (see
<a href="auth?ac=21#logout">Logging out</a>). The toggles show or hide
the bars below the menu: the recent-activity bar, the command bar (see
<a href="commands?ac=21">Running Commands</a>) and the go-to bar, which
takes a depot or workspace path and opens its page. Then
<b>Information</b> (<a href="serverinfo?ac=21">Information</a>) and
<b>Help</b>, the page of this guide for the page you are on; on the
changelist and job lists a feed link (<a href="rss?ac=21">Feeds</a>).</dd>
</dl>
<p>The administrator can choose the tabs shown with the <tt>-T</tt>
option; in the <a href="browseonly?ac=21">viewer modes</a> the menus offer
no operation that changes something.</p>
)HELP")

// --- browsing ---------------------------------------------------------------

HELP_PAGE(pathbrowser, "The Folder Page", R"HELP(
<p>The folder page (the <b>Files</b> tab) lists the subfolders and files
of one folder.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The folder's path, the filter block, then the subfolders and the
files, each file with images of its state and its revision
(<tt>#4/5</tt>: the revision your workspace has of the newest) and
<a href="help_filetypes?ac=21">type</a>:</p>
<table border="0" cellpadding="2" cellspacing="0">
<tr><td>In sync</td><td>your workspace has the head revision</td></tr>
<tr><td>needs sync</td><td>a newer revision is in the depot</td></tr>
<tr><td>not synced</td><td>the file is in your client's view but not in your workspace</td></tr>
<tr><td>head deleted</td><td>the head revision deletes the file</td></tr>
<tr><td>Opened</td><td>opened for add, edit, delete, branch or integrate, by you or by other clients</td></tr>
<tr><td>locked</td><td>locked by you or by another client</td></tr>
<tr><td>unresolved</td><td>changes still have to be merged into it</td></tr>
<tr><td>Not in depot</td><td>a workspace file the depot does not know</td></tr>
</table>
<p>The tooltip of each image names the state.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>Folders and files</dt>
<dd>Click a folder to open it and a file to open its
<a href="filebrowser?ac=21">file page</a>. The path above the list leads
back up. The arrow beside a row opens its menu.</dd>
<dt><a name="filters">Filters</a></dt>
<dd>The filter block above the list narrows it; see
<a href="restrictfiles?ac=21">Filters</a> and <a href="findfiles?ac=21">Finding files</a>.</dd>
<dt>The Action menu and the toolbar</dt>
<dd>The operations on the folder's files: <a href="sync?ac=21">Sync...</a>,
<a href="remove?ac=21">Remove from workspace...</a>, <a href="edit?ac=21">Open
for edit...</a>, <a href="addselect?ac=21">Open for add...</a>,
<a href="delete?ac=21">Open for delete...</a>, <a href="revert?ac=21">Revert...</a>,
<a href="integrate?ac=21">Integrate...</a>, <a href="resolve?ac=21">Resolve...</a>,
<a href="filetype?ac=21">Change filetype...</a>, <a href="lock?ac=21">Lock...</a>,
<a href="unlock?ac=21">Unlock...</a> and <a href="submit?ac=21">Submit...</a>;
<b>Diff two folders...</b> (<a href="diffing?ac=21">Comparing Files</a>).</dd>
<dt><a name="columns">Details and columns</a></dt>
<dd>The toolbar's display buttons show the folder as a list, as details
or as <a href="thumbnails?ac=21">thumbnails</a>. The details display shows
a table of each file's revision, type, size, last submitted change and
the pending changes of your client and of other clients. The column
chooser picks the columns: uncheck a column to hide it and press OK;
Cancel changes nothing. The choice travels with your pages (and with
<b>Save as Default</b> on the <a href="settings?ac=21">Settings</a> page).</dd>
<dt>Views</dt>
<dd>The view is one of three: the depot, your client's view of it, or
your workspace's folders on disk; see <a href="browsemodes?ac=21">Browse
modes</a>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>... - no such file(s).</dt>
<dd>The folder holds no file (or none that the filter lets through).</dd>
<dt>Cannot switch to workspace mode: client root is unset or null.</dt>
<dd>See <a href="browsemodes?ac=21">Browse modes</a>.</dd>
<dt>The path entered is not under workspace root.</dt>
<dd>The go-to bar took a workspace path outside your client's root.</dd>
</dl>
<p>A page longer than the page-content limit stops with a warning; see
<a href="settings?ac=21#misc">Settings</a>.</p>
<h4><a name="example">Example</a></h4>
<p>Open <tt>//depot/main/</tt>, choose "Opened files" in the filter block
and press <b>Filter</b>: only the files your client has opened below
<tt>main</tt> are listed.</p>
)HELP")

HELP_PAGE(restrictfiles, "Filters", R"HELP(
<p>The filter block of the folder page shows only some of the files. Its
list offers:</p>
<dl>
<dt>Files in current path or opened in subfolders</dt>
<dd>the folder's files and the files opened below it (the usual list)</dd>
<dt>Files in current path</dt><dd>only the files of this folder</dd>
<dt>Opened files</dt><dd>the files your client has opened, in this folder and below</dd>
<dt>Opened files - all clients</dt><dd>the files any client has opened</dd>
<dt>Opened unchanged files</dt><dd>your opened files whose text did not change</dd>
<dt>Changed unopened files</dt><dd>workspace files changed without being opened</dd>
<dt>Files missing from workspace</dt><dd>files your workspace should have but does not</dd>
<dt>Unsynced files</dt><dd>files with a newer revision in the depot</dd>
<dt>Unresolved files</dt><dd>opened files that still need a <a href="resolve?ac=21">resolve</a></dd>
</dl>
<p>"Include deleted files" also lists files whose head revision deletes
them. The second choice of the block is the <b>File pattern</b>; see
<a href="findfiles?ac=21">Finding Files</a>. <b>Filter</b> applies the
choice and the browser keeps it; <b>Reset Defaults</b> forgets it. The
block can be closed with its arrow; the browser remembers whether it is
open.</p>
)HELP")

HELP_PAGE(findfiles, "Finding Files", R"HELP(
<p>The <b>File pattern</b> field of the folder page's filter block finds
files by name: choose it, type a pattern and press <b>Filter</b>. In a
pattern <tt>*</tt> stands for any run of characters within a name and
<tt>...</tt> for any run across folders; for example <tt>*.c</tt> or
<tt>...README*</tt>. <b>search subfolders for pattern</b> looks below the
folder too; <b>Include only files in client view</b> leaves out files your
client does not map. <b>Reset Defaults</b> shows the whole folder again.
See <a href="restrictfiles?ac=21">Filters</a>.</p>
)HELP")

HELP_PAGE(filebrowser, "The File Page", R"HELP(
<p>The file page shows one file: its state, its history and its text.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The status of the file: its depot path and its path in your
workspace, the head revision with its type, action, change and date,
the revision your workspace has, and whether it is opened or locked by
you or by other clients. Below it the <a href="filelog?ac=21">revision
history</a>. Image files may have a thumbnail.</p>
<p>The file's text can be shown for a depot revision or for the file in
your workspace, with an anchor on every line and, when the
<a href="settings?ac=21#misc">Settings</a> page asks for them, line
numbers. The file's raw content opens in the browser by its type, or is
downloaded; a type a browser could run (HTML, scripts) is shown in a
sandbox, never run as a page of this server.</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt>The Action menu</dt>
<dd>Open head revision in browser; the operations on the file
(<a href="sync?ac=21">Sync...</a>, <a href="remove?ac=21">Remove from
workspace</a>, <a href="edit?ac=21">Open for edit...</a>, <a href="add?ac=21">Open
for add...</a>, <a href="delete?ac=21">Open for delete...</a>,
<a href="revert?ac=21">Revert...</a>, <a href="integfb?ac=21">Integrate...</a>,
<a href="resolve?ac=21">Resolve...</a>, <a href="filetype?ac=21">Change
filetype...</a>, <a href="lock?ac=21">Lock</a>, <a href="unlock?ac=21">Unlock</a>);
the text of the workspace file, of the head revision and the annotated
text; the diffs (<a href="diffing?ac=21">Comparing Files</a>).</dd>
<dt>Editing</dt>
<dd><b>Edit workspace file in default editor</b> opens it in your
<a href="launcheditor?ac=21">local editor</a> (a browser on this machine
only). <b>Edit workspace file in Q9Web</b> shows the text of a file open
for edit or add in a form: change it and press <b>Save</b>.
<b>Download file from workspace</b> sends the whole file; <b>Upload file to
workspace</b> replaces it with a file of your machine (<b>Upload</b>).</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>Unable to save the file: ...</dt>
<dd>The edited text could not be written; the page says how to keep
your edit. A file that changed on disk since the form was shown is not
overwritten.</dd>
<dt>Unable to upload the file: ...</dt>
<dd>The upload could not be written, for example "No file name provided,
nothing to upload.".</dd>
<dt>The file is not under the client root.</dt>
<dd>Q9Web reads and writes workspace files only below your client's
root.</dd>
<dt>Edit workspace file in Q9Web not available with -a command line flag.</dt>
<dd>Without browser logins (<tt>-a</tt>) Q9Web does not write workspace
files for browsers.</dd>
<dt>A Symlink may not be edited by a remote browser.</dt>
<dd>Browsers on other machines may not write through a symbolic link
unless the administrator allows it (<tt>-s L</tt>).</dd>
</dl>
<p>A page larger than the page-content limit is cut short with a
warning.</p>
<h4><a name="example">Example</a></h4>
<p>Open <tt>//depot/main/README.txt</tt> from its folder, choose <b>Open
for edit...</b>, then <b>Edit workspace file in Q9Web</b>, add a line and
save; <b>Diff synced rev vs. workspace file</b> shows your change.</p>
)HELP")

HELP_PAGE(thumbnails, "Thumbnails", R"HELP(
<p>Image files can be shown as small pictures: in the thumbnail display
of the folder page, beside the files of the list and in the file's
history. A thumbnail is a PNG picture stored with the file's revision;
files without one show no picture.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>The toolbar's <b>Display depot tree thumbnails</b> button shows the
folder's list with a gallery beside it: each image file's thumbnail, in
columns. <b>Display depot tree list</b> and <b>Display depot tree
details</b> return to the plain list.</p>
<h4><a name="controls">Controls and options</a></h4>
<dl>
<dt>The <b>Thumbnail options</b> menu</dt>
<dd><b>Large 160x160</b>, <b>Medium 120x120</b>, <b>Small 80x80</b>; <b>Columns</b>
(1 to 10 a row); <b>Autowrap Thumbnails</b> (as many a row as the window
holds); <b>Magnify Small Images</b>; <b>Show Borders</b>.</dd>
<dt>The <a href="settings?ac=21#thumbnails">Settings</a> page</dt>
<dd>The same choices, kept by <b>Save as Default</b>.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<p>A file without a thumbnail shows its name only. A stored thumbnail
that is not a PNG picture is not sent, so none is shown. With
"Disable popup menus and thumbnail autowrapping" set on the Settings
page, the menu is left out.</p>
<h4><a name="example">Example</a></h4>
<p>Open <tt>//depot/main/images/</tt>, press <b>Display depot tree
thumbnails</b>, then choose <b>Small 80x80</b> and <b>Columns</b> 6 in the
Thumbnail options menu.</p>
)HELP")

HELP_PAGE(browsemodes, "Browse Modes", R"HELP(
<p>The folder page has three views, chosen with the buttons of its toolbar:</p>
<dl>
<dt><b>Depot view</b></dt>
<dd>Every depot of the server, whatever your client maps.</dd>
<dt><b>Client view</b></dt>
<dd>The depot files as your client's view maps them.</dd>
<dt><b>Workspace view</b></dt>
<dd>The folders and files under your client's root on disk, including
files the depot does not know ("not in depot"). It is offered only when
the client has a root: otherwise "Cannot switch to workspace mode:
client root is unset or null." Browsers on other machines may be kept
from workspace links by the administrator (<tt>-s w</tt>).</dd>
</dl>
)HELP")

HELP_PAGE(arcl, "Archive Lens", R"HELP(
<p>Archive Lens shows the depot as it was at a past moment. Turn it on in
the <a href="settings?ac=21#arcl">Settings</a> page with either</p>
<ul>
<li>a date, <tt>yyyy/mm/dd</tt>, for the revisions current on that day, or</li>
<li>a changelist number (a leading "@" may be typed), for the revisions
as of that changelist.</li>
</ul>
<p>While it is on, the pages show those revisions, and nothing that would
change files is offered. Turn it off in the Settings page again.</p>
)HELP")

HELP_PAGE(launcheditor, "The Local Editor", R"HELP(
<p>From the file page of a workspace file, Q9Web can open the file in an
editor on the machine that runs Q9Web. This is offered only to a browser
on that same machine, for the page's own request.</p>
<p>The editor is the command of the setting Q9EDITOR, else EDITOR, else
<tt>vi</tt> in a terminal window. It is started without a shell, with the
file's path as its last argument, and the page does not wait for it.</p>
)HELP")

HELP_PAGE(help_filetypes, "File Types", R"HELP(
<p>The server stores every file with a type, shown on the file page and
in the type column of the folder page's details:</p>
<dl>
<dt>text</dt><dd>text whose line endings follow the workspace</dd>
<dt>binary</dt><dd>bytes stored as they are</dd>
<dt>symlink</dt><dd>a symbolic link</dd>
<dt>unicode, utf16</dt><dd>text in Unicode</dd>
<dt>apple, resource</dt><dd>Macintosh files with their resource forks</dd>
</dl>
<p>Modifiers after a "+": <tt>x</tt> executable, <tt>w</tt> always
writable, <tt>k</tt> keyword expansion, <tt>l</tt> exclusive open,
<tt>m</tt> modification time kept, <tt>C</tt> full copies, <tt>D</tt>
deltas, <tt>F</tt> uncompressed, <tt>S</tt> only the head revision kept.</p>
)HELP")

HELP_PAGE(errors, "Messages", R"HELP(
<dl>
<dt>Unauthorized Quorvant user or incorrect password.</dt>
<dd>The server refused the login; see <a href="auth?ac=21">Logging in</a>.</dd>
<dt>Error: This Q9Web is restricted to local access from ...</dt>
<dd>Q9Web serves only browsers on its own machine (<tt>-l</tt>).</dd>
<dt>Operation not allowed in browse-only mode.</dt>
<dd>The page would change something; see <a href="browseonly?ac=21">Viewer modes</a>.</dd>
<dt>Refused: 403 Forbidden, a state-changing request from another origin.</dt>
<dd>A form of another site, or an address typed into the browser, tried
to change something. Use the pages of this Q9Web.</dd>
<dt>Requested URL is invalid in this context</dt>
<dd>The address does not fit the page it names, for example a form
address opened without its form.</dd>
<dt>Cannot switch to workspace mode: client root is unset or null.</dt>
<dd>See <a href="browsemodes?ac=21">Browse modes</a>.</dd>
<dt>You must set your client / Client does not exist - please enter a valid client name</dt>
<dd>See <a href="client?ac=21#messages">Client workspaces</a>.</dd>
<dt>Error: Must type new password twice. / Error: New password strings do not match.</dt>
<dd>See <a href="settings?ac=21#password">Settings</a>.</dd>
<dt>Q9CHARSET must be set in order to connect to a unicode server.</dt>
<dd>The administrator must start Q9Web with a character set (<tt>-C</tt>).</dd>
<dt>Failed client connect, server using SSL. ...</dt>
<dd>The server speaks TLS: its address needs the <tt>ssl:</tt> prefix.</dd>
<dt>Ended: the server did not answer within ...</dt>
<dd>The server took longer than the request's deadline (Q9WEBDEADLINE).</dd>
<dt>The request's head (or body) is larger than this server accepts.</dt>
<dd>The browser sent more than Q9Web takes (Q9WEBMAXBODY for a body).</dd>
<dt>The request did not arrive in time.</dt>
<dd>The browser was slower than Q9WEBTIMEOUT seconds, sent nothing for
Q9WEBIDLETIMEOUT seconds, or sent fewer than Q9WEBMINRATE bytes a
second.</dd>
<dt>Operation cancelled by user.</dt>
<dd>The toolbar's Cancel stopped a long command.</dd>
<dt>Internal help file missing for: ...</dt>
<dd>This guide has no page of that name; see the <a href="roadmap?ac=21">Road Map</a>.</dd>
</dl>
<p>The messages of each form are explained on its own page of this
guide, in its Messages section: for example <a href="sync?ac=21#messages">Syncing
Files</a>, <a href="editpending?ac=21#messages">Editing a Pending
Changelist</a> or <a href="client?ac=21#messages">Client Workspaces</a>; the
checks every operation makes are in <a href="result?ac=21#messages">Command
Results</a>. Other messages come from the version-control server itself
and say what it refused.</p>
)HELP")

HELP_PAGE(commands, "Running Commands", R"HELP(
<p>The command bar (shown with its toggle on the toolbar) runs one command
of the version-control server and shows its answer: type the command and
its arguments, for example <tt>files //depot/main/...</tt>, choose the
output (plain text, tagged fields, or <a href="xml?ac=21">XML</a>) and
press Go. The page's address then holds the command, so it can be
bookmarked: <tt>/q9%20files%20//depot/main/...?ac=160</tt> (161 for tagged
output, 201 for XML).</p>
<ul>
<li>A command has at most 128 words. Arguments with blanks go in double
quotes.</li>
<li>A browser on another machine may run only commands that change
nothing, and none at all when the administrator forbids raw commands
(<tt>-s r</tt>). In the viewer modes only browsing commands run.</li>
<li>Commands that would act on the files, tickets, trust or settings of
the machine that runs Q9Web (such as <tt>print -o</tt>) never run, nor do
form commands other than showing (<tt>-o</tt>) or deleting (<tt>-d</tt>)
one.</li>
<li>A command that changes something runs only from a page of this
Q9Web, never from a typed or linked address.</li>
</ul>
)HELP")

HELP_PAGE(xml, "Command Output as XML", R"HELP(
<p>Choosing XML in the <a href="commands?ac=21">command bar</a>, or the
action code 201 in a command address, answers with the command's tagged
fields as an XML document: one element per record, one per field, with
the texts escaped for XML. Programs can read it without parsing the
server's text output.</p>
)HELP")

HELP_PAGE(rss, "Feeds", R"HELP(
<p>Q9Web offers RSS 2.0 feeds for feed readers:</p>
<ul>
<li>the latest submitted changelists under a folder (or under several
paths joined by " | "), each item with the changelist's description and
files (action 164);</li>
<li>jobs, as chosen on the job list (165);</li>
<li>a user's job view (166) and the changelists of the paths a user
reviews (167).</li>
</ul>
<p>To subscribe, give your feed reader a folder's address with the
action code 164, for example <tt>http://myhost:8080//depot/main/?ac=164</tt>.
<tt>mx</tt> in the address chooses how many items a feed lists, at most
500. The administrator may name the items' author with the setting
Q9WEBRSSAUTHOR.</p>
)HELP")

HELP_PAGE(filelog, "File History", R"HELP(
<p>The file page shows the file's revision history below its status: one
row per revision with its number (framed when it is the revision in
your workspace), changelist, date, user, type, action and description,
and the integrations that brought changes into it or took them
elsewhere. From each row:</p>
<ul>
<li>the revision's text, and the diff with the revision before it;</li>
<li>the row's menu (the arrow beside it);</li>
<li>the radio buttons choose two revisions to
<a href="diffing?ac=21">compare</a>.</li>
</ul>
<p>The history can follow the file through the branches it was copied
from; the Settings page chooses between this branching history and the
content history (<a href="settings?ac=21#misc">Settings</a>). The
administrator may keep the branching history from browsers on other
machines (<tt>-s h</tt>).</p>
<p>The annotated text shows each line of the file after the revision or
changelist that brought it; its options show deleted lines too, and the
detailed form names each line's user and opens the changelist's
description.</p>
)HELP")

HELP_PAGE(diffing, "Comparing Files", R"HELP(
<p>The diff pages compare two revisions of a file, a revision with the
file in your workspace, or two different files; the annotated text shows
where each line of a file came from.</p>
<h4><a name="shows">What the page shows</a></h4>
<p>A diff shows the two texts side by side: added, deleted and changed
lines are coloured, and long runs of unchanged lines are folded to a few
lines of context with a gray row where lines are hidden. The counts of
added, deleted and changed lines and of the diffs stand above it.</p>
<p>The annotated text shows each line of the file after the revision or
changelist that brought it; its options show deleted lines too, and the
detailed form names each line's user and opens the changelist's
description (<a href="filelog?ac=21">File history</a>).</p>
<h4><a name="controls">Controls</a></h4>
<dl>
<dt>Moving between diffs</dt>
<dd>The bar above the diff and the keys <b>n</b> and <b>p</b> move to the
next and the previous change.</dd>
<dt>The Diffs button</dt>
<dd>Chooses the format (the whole file or context in two panes,
differences only, RCS, unified or summary), the context lines, the
wrapping of long lines and which whitespace differences count; the
<a href="settings?ac=21#diff">Settings</a> page keeps them as your
default.</dd>
<dt>Two files or folders</dt>
<dd>The two-file form of the file and folder pages chooses any two files
or revisions; a folder comparison lists the files that differ between
two folders.</dd>
</dl>
<h4><a name="messages">Messages</a></h4>
<dl>
<dt>You attempted to compare a file with itself.</dt>
<dd>The two revisions chosen in the history are the same one: choose
another with its radio button.</dd>
<dt>Before choosing the "Diff vs. Selected Revision" option, you must
select a revision by clicking its radio button.</dt>
<dd>The history's form was sent without a revision chosen.</dd>
<dt>Requested URL is invalid in this context.</dt>
<dd>A revision in the address is not one.</dd>
</dl>
<h4><a name="example">Example</a></h4>
<p>On the page of <tt>//depot/main/README.txt</tt>, choose a revision's
radio button in the history and <b>Diff vs. Selected Revision</b>, then
press <b>n</b> to reach the first change.</p>
)HELP")
