/*
 * Defines the option string; the include gives this const array external linkage.
 */
#include "web/server/q9woptionspec.h"

const char q9wOptionSpec[] = "?abBc:C:d:F:g:hH:I+iJ:L:lMm:n:o:p:P:r:s:tT:u:U:v:Vw:Z:0";
