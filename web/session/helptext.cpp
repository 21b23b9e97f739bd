// The texts of the built-in help pages (the user guide). Each page begins
// with the guide's navigation bar and its title line; links between
// pages are relative ("topic?ac=21", with an anchor where one helps), so
// they work under any folder of the URL. The pages load no script and
// no image from elsewhere.
#include "web/session/helppages.h"

#define HELP_NAV                                                                                   \
    "<font size=\"-1\"><b><a href=\"quickstart?ac=21\">[Getting Started]</a>&nbsp;&nbsp;"           \
    "<a href=\"howto?ac=21\">[How To...]</a>&nbsp;&nbsp;"                                          \
    "<a href=\"tips?ac=21\">[Browser Tips]</a>&nbsp;&nbsp;"                                        \
    "<a href=\"defs?ac=21\">[Glossary]</a>&nbsp;&nbsp;"                                            \
    "<a href=\"roadmap?ac=21\">[Road Map]</a></b></font><br>\n"
#define HELP_TITLE(t) "<font size=\"+1\"><b>" t "</b></font>\n"
#define HELP_PAGE(topic, title, body)                                                              \
    static const char topic##Text[] = HELP_NAV HELP_TITLE(title) body;                            \
    const char *const topic##Help = topic##Text;

// A topic of the guide that has no text in this build yet.
#define HELP_BARE(topic, title)                                                                    \
    HELP_PAGE(topic, title,                                                                        \
              "<p>The <a href=\"roadmap?ac=21\">Road Map</a> lists the parts of this guide.</p>\n")

// --- the guide's frame ------------------------------------------------------

HELP_PAGE(roadmap, "Road Map", R"HELP(
<p>Q9Web shows a version-control server in your web browser: the folders
and files of its depot and of your client workspace, with the state of
every file. This guide describes the pages Q9Web offers.</p>
<dl>
<dt><b>Starting</b></dt>
<dd><a href="quickstart?ac=21">Getting Started</a>: the first steps after Q9Web starts.<br>
<a href="auth?ac=21">Logging in and out</a>: the login page, the session, logging out.<br>
<a href="howto?ac=21">How To...</a>: short recipes for common tasks.<br>
<a href="tips?ac=21">Browser Tips</a>: what the browser must allow, bookmarks and permalinks.</dd>
<dt><b>Browsing</b></dt>
<dd><a href="pathbrowser?ac=21">The folder page</a>: folders and files with their state.<br>
<a href="restrictfiles?ac=21">Filters</a>: showing only opened, unsynced or unresolved files.<br>
<a href="findfiles?ac=21">Finding files</a>: the file-name pattern.<br>
<a href="filebrowser?ac=21">The file page</a>: one file's status and text.<br>
<a href="filelog?ac=21">File history</a>: revisions, integrations and annotations.<br>
<a href="diffing?ac=21">Comparing files</a>: diffs side by side.<br>
<a href="browsemodes?ac=21">Browse modes</a>: depot, client and workspace views.<br>
<a href="arcl?ac=21">Archive Lens</a>: browsing as of a past date or changelist.<br>
<a href="launcheditor?ac=21">The local editor</a>: opening a workspace file on your own machine.<br>
<a href="help_filetypes?ac=21">File types</a>: what the type names of the listing mean.</dd>
<dt><b>Your session</b></dt>
<dd><a href="settings?ac=21">Settings</a>: client, password, display and diff options, defaults.<br>
<a href="commands?ac=21">Running commands</a>: the command bar and commands in the address.<br>
<a href="rss?ac=21">Feeds</a>: RSS feeds of changelists and jobs.<br>
<a href="job?ac=21">Jobs</a>: the job list, a job's page and its form.<br>
<a href="client?ac=21">Client workspaces</a>: choosing the client Q9Web works in.<br>
<a href="controlpanel?ac=21">Menu bar and toolbar</a>: the tabs and buttons of every page.<br>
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
<p><b>Action codes of the pages described in this guide:</b></p>
<table border="0" cellpadding="2" cellspacing="0">
<tr><td>83</td><td>the folder page</td></tr>
<tr><td>22</td><td>the file page</td></tr>
<tr><td>56 to 62</td><td>the folder page with a filter of files</td></tr>
<tr><td>70</td><td>open the file in the local editor</td></tr>
<tr><td>79</td><td>the Settings page; its form posts to 97</td></tr>
<tr><td>199</td><td>the column chooser; its form posts to 200</td></tr>
<tr><td>151</td><td>the Information page</td></tr>
<tr><td>21</td><td>a page of this guide, named by the object name</td></tr>
<tr><td>20</td><td>a built-in image, named by the object name</td></tr>
<tr><td>168, 169</td><td>logging out</td></tr>
<tr><td>182</td><td>the client choice of multi-user mode</td></tr>
</table>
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
arrive; Q9WEBDEADLINE the seconds a request may wait on the server;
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

HELP_PAGE(client, "Client Workspaces", R"HELP(
<p>A client workspace (see the <a href="defs?ac=21#client">Glossary</a>) is
where your files live on your machine. Q9Web shows each file's state in
the client it works in: whether you have it, have opened it, or need to
sync it.</p>
<ul>
<li>The client is named by <tt>-c</tt> when Q9Web starts; in multi-user
mode you choose it after logging in.</li>
<li>To work in another client, type its name into the Client field of
the <a href="settings?ac=21">Settings</a> page. A name the server does not
know is refused with "Client does not exist - please enter a valid
client name".</li>
<li>For browsers on other machines the administrator may restrict the
clients that can be used: only clients you own, only clients whose host
is empty or this machine, only clients whose roots lie under a given
folder (<tt>-r</tt>), or no switching at all (<tt>-s a</tt>). A client that
breaks these rules is refused with a message saying why.</li>
</ul>
)HELP")

HELP_PAGE(settings, "Settings", R"HELP(
<p>The Settings page (the <b>Settings</b> tab) holds the options of your
pages. Q9Web stores none of them on the server: they travel in the
address of every page, and <b>Save as Default</b> keeps them in a cookie of
your browser.</p>
<dl>
<dt><a name="client"><b>Change Client</b></a></dt>
<dd>The client workspace to work in; see <a href="client?ac=21">Client
workspaces</a>. Not offered to browsers on other machines when the
administrator does not allow switching clients.</dd>
<dt><a name="port"><b>Change Port</b></a></dt>
<dd>Only when Q9Web runs without authentication: the server to connect
to, one of the addresses the administrator allows.</dd>
<dt><a name="password"><b>Change Password</b></a></dt>
<dd>Type the old password and the new one twice. "Error: Must type new
password twice." and "Error: New password strings do not match." mean
the two new fields differ. Leave all three empty to keep your
password.</dd>
<dt><a name="arcl"><b>Archive Lens&#174;</b></a></dt>
<dd>On, with a date (yyyy/mm/dd) or a changelist number, the pages show
the depot as it was then; see <a href="arcl?ac=21">Archive Lens</a>. Not
offered in the workspace view.</dd>
<dt><a name="diff"><b>Diff/Resolve</b></a></dt>
<dd>How differences between two revisions are shown (two panes of the
whole file or of context only, diffs only, RCS, unified or summary
format), how long lines wrap in two panes, which whitespace differences
count, and which the resolve of files uses.</dd>
<dt><a name="thumbnails"><b>Thumbnails</b></a></dt>
<dd>The size of image thumbnails, their borders and columns.</dd>
<dt><a name="misc"><b>Miscellaneous</b></a></dt>
<dd>The page-content limit (a page larger than this is cut short with
a warning; default 1024K bytes); turning off popup menus for older
browsers; the annotate display; always showing job fixes; line numbers
when showing file text; content history instead of branching history;
the Q9 command log below each page.</dd>
</dl>
<p><b>Save</b> applies the settings to this and the following pages.
<b>Save as Default</b> also keeps them for your next visit; <b>Restore
Defaults</b> returns to Q9Web's own settings and forgets the saved ones.</p>
)HELP")

HELP_PAGE(serverinfo, "Information", R"HELP(
<p>The Information page (the toolbar's Information button, or the
header's server link) shows:</p>
<ul>
<li><b>Application</b>: the Q9Web version, its mode (standard or viewer,
single or multi user) and your browser's identification.</li>
<li><b>Server</b>: what the version-control server reports about itself
and your connection: user and client names, the client's host and root,
addresses, the server's root, date, uptime, version and license.</li>
<li><b>Startup Flags</b>: the options Q9Web was started with, each
explained. They are shown to a browser on the machine that runs Q9Web,
and to others only when the administrator started Q9Web with the
security flag F. A password given with <tt>-P</tt> is never shown.</li>
</ul>
)HELP")

HELP_PAGE(controlpanel, "Menu Bar and Toolbar", R"HELP(
<p>Every page begins with the header bar (the logo, the server, your user
and your client), the menu bar with its tabs and the toolbar.</p>
<ul>
<li><b>Files</b>: the <a href="pathbrowser?ac=21">folder page</a>, or the
<a href="filebrowser?ac=21">file page</a> of the current file.</li>
<li><b>Settings</b>: the <a href="settings?ac=21">Settings</a> page.</li>
<li>The toggles of the toolbar show or hide the bars below the menu: the
recent-activity bar, the command bar and the go-to bar. The go-to bar
takes a depot or workspace path and opens its page.</li>
<li><b>Information</b>: the <a href="serverinfo?ac=21">Information</a> page.</li>
<li><b>Help</b>: the page of this guide for the page you are on.</li>
<li><b>Logout</b>: see <a href="auth?ac=21#logout">Logging out</a>.</li>
</ul>
<p>The administrator can choose the tabs shown with the <tt>-T</tt> option.</p>
)HELP")

// --- browsing ---------------------------------------------------------------

HELP_PAGE(pathbrowser, "The Folder Page", R"HELP(
<p>The folder page lists the subfolders and files of one folder, each
file with an image of its state:</p>
<table border="0" cellpadding="2" cellspacing="0">
<tr><td>synced</td><td>your workspace has the head revision</td></tr>
<tr><td>needs sync</td><td>a newer revision is in the depot</td></tr>
<tr><td>not synced</td><td>the file is in your client's view but not in your workspace</td></tr>
<tr><td>head deleted</td><td>the head revision deletes the file</td></tr>
<tr><td>opened</td><td>opened for add, edit, delete, branch or integrate, by you or by other clients</td></tr>
<tr><td>locked</td><td>locked by you or by another client</td></tr>
<tr><td>unresolved</td><td>changes still have to be merged into it</td></tr>
<tr><td>not mapped</td><td>outside your client's view</td></tr>
</table>
<p>Click a folder to open it and a file to open its
<a href="filebrowser?ac=21">file page</a>. The path above the list leads
back up. The arrow beside a row opens its menu.</p>
<h4><a name="filters">Filters</a></h4>
<p>The filter block above the list narrows it; see
<a href="restrictfiles?ac=21">Filters</a> and <a href="findfiles?ac=21">Finding files</a>.
Deleted files are left out unless "Include deleted files" is checked.</p>
<h4><a name="columns">Details and columns</a></h4>
<p>The details display shows a table of each file's revision, type, size,
last submitted change and the pending changes of your client and of
other clients. The column chooser picks the columns: uncheck a column
to hide it and press OK; Cancel changes nothing. The choice travels with
your pages (and with <b>Save as Default</b> on the
<a href="settings?ac=21">Settings</a> page).</p>
<p>The view is one of three: the depot, your client's view of it, or
your workspace's folders on disk; see <a href="browsemodes?ac=21">Browse modes</a>.</p>
)HELP")

HELP_PAGE(restrictfiles, "Filters", R"HELP(
<p>The filter block of the folder page shows only some of the files:</p>
<dl>
<dt>Files in current path or opened in subfolders</dt>
<dd>the folder's files and the files opened below it (the usual list)</dd>
<dt>Files in current path</dt><dd>only the files of this folder</dd>
<dt>Opened files</dt><dd>the files your client has opened, in this folder and below</dd>
<dt>Opened files - all clients</dt><dd>the files any client has opened</dd>
<dt>Unsynced files</dt><dd>files with a newer revision in the depot</dd>
<dt>Unresolved files</dt><dd>opened files that still need a resolve</dd>
</dl>
<p>"Limit to client view" leaves out files outside your client's view.
The block can be closed with its arrow; the browser remembers whether
it is open. Filters are not offered for a past date or changelist where
they make no sense.</p>
)HELP")

HELP_PAGE(findfiles, "Finding Files", R"HELP(
<p>The name field of the folder page's filter block finds files by name
in this folder and below: type a pattern and press the filter button.
In a pattern <tt>*</tt> stands for any run of characters within a name
and <tt>...</tt> for any run across folders; for example <tt>*.c</tt> or
<tt>...README*</tt>. Clear the field to see the whole folder again.</p>
)HELP")

HELP_PAGE(filebrowser, "The File Page", R"HELP(
<p>The file page shows the status of one file: its depot path and its
path in your workspace, the head revision with its type, action, change
and date, the revision your workspace has, and whether it is opened or
locked by you or by other clients.</p>
<p>The file's text can be shown for a depot revision or for the file in
your workspace, with an anchor on every line and, when the
<a href="settings?ac=21#misc">Settings</a> page asks for them, line
numbers. A page larger than the page-content limit is cut short with a
warning. The file's raw content opens in the browser by its type, or is
downloaded; a type a browser could run (HTML, scripts) is shown in a
sandbox, never run as a page of this server. Image files may have a
thumbnail.</p>
<p>A file on this machine's workspace can be opened in your
<a href="launcheditor?ac=21">local editor</a>.</p>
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
<dd>See <a href="client?ac=21">Client workspaces</a>.</dd>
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
<dd>The browser was slower than Q9WEBTIMEOUT seconds.</dd>
<dt>Operation cancelled by user.</dt>
<dd>The toolbar's Cancel stopped a long command.</dd>
<dt>Internal help file missing for: ...</dt>
<dd>This guide has no page of that name; see the <a href="roadmap?ac=21">Road Map</a>.</dd>
</dl>
<p>Other messages come from the version-control server itself and say
what it refused.</p>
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
<p>Q9Web compares two revisions of a file, a revision with the file in
your workspace, or two different files, side by side: added, deleted and
changed lines are coloured, and long runs of unchanged lines are folded
to a few lines of context with a gray row where lines are hidden. The
bar above the diff and the keys <b>n</b> and <b>p</b> move to the next and
the previous change.</p>
<p>The Diffs button of the toolbar chooses the format (the whole file or
context in two panes, differences only, RCS, unified or summary), the
context lines, the wrapping of long lines and which whitespace
differences count; the <a href="settings?ac=21#diff">Settings</a> page
keeps them as your default.</p>
<p>Two files or two folders are compared through the two-file form of
the file and folder pages; a folder comparison lists the files that
differ between them.</p>
)HELP")

HELP_PAGE(job, "Jobs", R"HELP(
<p>The <b>Jobs</b> tab lists the server's <a href="defs?ac=21#job">jobs</a>.
The filter above the list narrows it by an expression (for example
<tt>Status=open</tt>), by the files a job's fixes touch, and by count and
order; the visible-fields menu chooses the columns from the job's
<a href="jobfields?ac=21">fields</a>. The feed button gives the list as a
<a href="rss?ac=21">feed</a>.</p>
<p>A job's page shows its fields and, on request (or always, by the
<a href="settings?ac=21#misc">Settings</a> page), the changelists that fix
it. From there the job can be <a href="editjob?ac=21">edited</a>.</p>
<p>When a changelist asks for a job, the list offers each job to be
chosen for that changelist.</p>
)HELP")

HELP_PAGE(jobfields, "Job Fields", R"HELP(
<p>The fields of a job are set by the server's job form: each field's
name, its kind (a word, a line, a text, a date or one of a list of
values), whether it is required, read-only or set by the server, and its
default. The job form page of the Jobs tab lists them with their
descriptions.</p>
)HELP")

HELP_PAGE(editjob, "Editing a Job", R"HELP(
<p>The job form shows the job's fields as controls: lines, texts and
lists of values by the field's kind. Save sends the form to the server.
A new job may be named or left as "new" for the server to number; a
name that another job already has is refused, and no job is ever
overwritten by a new one.</p>
)HELP")

// --- topics of the guide without a page in this build -----------------------

HELP_BARE(add, "Adding Files")
HELP_BARE(addselect, "Adding Files from the Workspace")
HELP_BARE(branch, "Branches")
HELP_BARE(delete, "Deleting Files")
HELP_BARE(deletespec, "Deleting Specifications")
HELP_BARE(describe, "Changelist Details")
HELP_BARE(edit, "Opening Files for Edit")
HELP_BARE(editbranch, "Editing a Branch")
HELP_BARE(editclient, "Editing a Client")
HELP_BARE(editlabel, "Editing a Label")
HELP_BARE(editpending, "Editing a Pending Changelist")
HELP_BARE(edituser, "Editing a User")
HELP_BARE(filetype, "Changing File Types")
HELP_BARE(helper, "Helper Applications")
HELP_BARE(integfb, "Integrating a File")
HELP_BARE(integpb, "Integrating Folders")
HELP_BARE(integrate, "Integrating")
HELP_BARE(label, "Labels")
HELP_BARE(lock, "Locking Files")
HELP_BARE(pendingchangelists, "Pending Changelists")
HELP_BARE(remove, "Removing Files from the Workspace")
HELP_BARE(labelsync, "Labeling Files")
HELP_BARE(resolve, "Resolving Files")
HELP_BARE(result, "Command Results")
HELP_BARE(revert, "Reverting Files")
HELP_BARE(submit, "Submitting Changelists")
HELP_BARE(submittedchangelists, "Submitted Changelists")
HELP_BARE(sync, "Syncing Files")
HELP_BARE(thumbnails, "Thumbnails")
HELP_BARE(unlock, "Unlocking Files")
HELP_BARE(user, "Users")
