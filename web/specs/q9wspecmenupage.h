// The Action menu's pages of a branch or a label, which the menu's view
// (q9wMenuProcessorView) hands over: 113 the label's add/replace form,
// 115 and 116 the new-label forms (116 from the page's label as template),
// 118 and 184 the label's files, 123 the new-branch form, 126 the branch
// comparison.
#pragma once

class q9wRequest;
class q9wView;

// Writes the page body of ac; false for any other action code.
bool q9wSpecMenuPage(q9wView *view, q9wRequest *request, int ac);
