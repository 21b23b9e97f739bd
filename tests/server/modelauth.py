"""login, logout and passwd of the model depot.

login asks for the password with a digest prompt (the answer is the MD5
of the password's MD5 and a random token, and from level 29 on also of
this server's address), then hands the client a ticket; the security
check of every later command (modelserver.py) accepts that ticket.
passwd asks for the old and the new password; the client answers a
password prompt with the password's MD5, which is what the model keeps.
"""

import secrets
import time

from modelserver import CmdError
from modelstate import md5hex

TICKET_HOURS = 12


def _prompt(cmd, text, digest=None):
    pairs = [("data", text), ("noecho", ""), ("confirm", "dm-Answer")]
    if digest is not None:
        pairs.append(("digest", digest))
    msg = cmd.ask(b"client-Prompt", pairs, ("dm-Answer",))
    return (msg.get(b"data") or b"").decode("ascii", "replace")


def login_answer(password_digest, token, level, address):
    """The answer to a digest prompt for a password whose MD5 is known."""
    answer = md5hex((password_digest + token).encode())
    if level > 28 and address:
        answer = md5hex(answer.encode() + address)
    return answer


def _user_arg(cmd, spec, usage):
    """The flags of a command that names at most one user (the command's
    own user by default)."""
    flags, args = cmd.options(spec, usage)
    if len(args) > 1:
        raise CmdError("Usage", usage=usage)
    return flags, args[0] if args else cmd.session.user


def cmd_login(cmd):
    m = cmd.model
    flags, name = _user_arg(cmd, "aps", "login [-a -p -s] [user]")
    with m.lock:
        user = m.user(name)
        known = user is not None
        password = user.password if known else None
    if "s" in flags:
        cmd.conn.authenticate(cmd)
        with m.lock:
            left = max([t for t in user.tickets.values()] + [time.time()]) - time.time()
        cmd.message("TicketStatus", user=name, hours=str(int(left // 3600)),
                    minutes=str(int(left % 3600 // 60)))
        return
    if known and password is None and m.security != "ticket":
        cmd.message("LoginNotNeeded")
        return
    if known and password is None:
        ok = True
    else:
        token = secrets.token_hex(16).upper()
        got = _prompt(cmd, "Enter password: ", token)
        ok = known and got == login_answer(password, token, m.level, cmd.conn.address)
    cmd.conn.event("login", user=name, result="ok" if ok else "refused")
    if not ok:
        raise CmdError("PasswordInvalid")
    ticket = secrets.token_hex(16).upper()
    with m.lock:
        user = m.user(name)
        if user is None:
            raise CmdError("PasswordInvalid")
        user.tickets[ticket] = time.time() + TICKET_HOURS * 3600
        user.access = int(time.time())
    if "p" in flags:
        cmd.call(b"client-SetPassword", [("data", ticket), ("output", "")])
    else:
        cmd.call(b"client-SetPassword", [("data", ticket), ("data2", "login"), ("user", user.name)])
    cmd.message("LoggedIn", user=user.name)


def cmd_logout(cmd):
    m = cmd.model
    flags, name = _user_arg(cmd, "a", "logout [-a] [user]")
    with m.lock:
        user = m.user(name)
        if user is None:
            raise CmdError("NoSuchUser", user=name)
        if not m.same(name, cmd.session.user):
            raise CmdError("NotYourTicket")
        had = bool(user.tickets)
        user.tickets.clear()
    if not had and m.security == "ticket":
        raise CmdError("NotLoggedIn", user=user.name)
    cmd.call(b"client-SetPassword", [("data", ""), ("data2", "logout"), ("user", user.name)])
    cmd.message("LoggedOut", user=user.name)


def cmd_passwd(cmd):
    m = cmd.model
    flags, name = _user_arg(cmd, "O:P:", "passwd [-O oldpassword -P newpassword] [user]")
    if not m.same(name, cmd.session.user):
        raise CmdError("NotYourTicket")
    with m.lock:
        user = m.user(name)
        if user is None:
            raise CmdError("NoSuchUser", user=name)
        old = user.password
    if old is not None:
        given = (md5hex(flags["O"].encode()) if "O" in flags
                 else _prompt(cmd, "Enter old password: "))
        if given.upper() != old:
            raise CmdError("PasswordInvalid")
    if "P" in flags:
        new = md5hex(flags["P"].encode()) if flags["P"] else ""
        again = new
    else:
        new = _prompt(cmd, "Enter new password: ")
        again = _prompt(cmd, "Re-enter new password: ")
    if new != again:
        raise CmdError("PasswordMismatch")
    with m.lock:
        if not new:
            if m.security != "none":
                raise CmdError("PasswordEmpty")
            user.password = None
            user.tickets.clear()
            cmd.message("PasswordNotSet")
            return
        user.password = new.upper()
        user.tickets.clear()
        user.update = int(time.time())
    cmd.message("PasswordUpdated")
