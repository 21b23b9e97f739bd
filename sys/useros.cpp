/*
 * Fills the live and the reference table alike, in field order.
 */
#include "sys/useros.h"

#include <grp.h>
#include <unistd.h>

const UserOs UserOs::real = {::geteuid, ::getpwnam, ::initgroups, ::setgid, ::setuid};
UserOs UserOs::calls = {::geteuid, ::getpwnam, ::initgroups, ::setgid, ::setuid};
