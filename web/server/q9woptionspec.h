// The option letters of q9web's command line, as Options::Parse takes
// them. The process object parses them; the about page lists the ones a
// run was given.
#pragma once

extern const char q9wOptionSpec[];
