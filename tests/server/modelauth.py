"""login, logout and passwd of the model depot.

login asks for the password with a digest prompt (the answer is the MD5
of the password's MD5 and a random token, and from level 29 on also of
this server's address), then hands the client a ticket; the security
check of every later command (modelserver.py) accepts that ticket.
passwd asks for the old password the same way and for the new one
scrambled (the client encrypts it under the MD5 of a random value, the
user name and, from level 20, the old password's MD5 it remembers), so
that no password crosses the connection in a form that gives it away.
"""

import secrets
import time

import scrambler
from modelserver import CmdError
from modelstate import md5hex

TICKET_HOURS = 12


def _prompt(cmd, text, pairs=()):
    pairs = [("data", text), ("noecho", ""), ("confirm", "dm-Answer")] + list(pairs)
    msg = cmd.ask(b"client-Prompt", pairs, ("dm-Answer",))
    return (msg.get(b"data") or b"").decode("ascii", "replace")


def _digest_prompt(cmd, text, password_digest):
    """Asks for a password with a digest prompt; whether the answer comes
    from the password whose MD5 is password_digest. From level 20 on the
    client remembers the MD5 of what was typed; the connection follows."""
    m = cmd.model
    token = secrets.token_hex(16).upper()
    got = _prompt(cmd, text, [("digest", token)])
    ok = password_digest is not None and got == login_answer(password_digest, token, m.level,
                                                              cmd.conn.address)
    if m.level >= 20:
        cmd.conn.remembered_digest = password_digest if ok else None
    return ok


def _scrambled_prompt(cmd, text, user, last):
    """Asks for a new password scrambled under the MD5 of a random value,
    the user name and (from level 20) the remembered digest, which a prompt
    with "data2" (the last one) makes the client forget. The password."""
    m = cmd.model
    mangle = secrets.token_hex(16).upper()
    pairs = [("mangle", mangle), ("user", user)]
    if last:
        pairs.append(("data2", ""))
    got = _prompt(cmd, text, pairs).encode()
    key = mangle.encode() + user.encode("utf-8", "surrogateescape")
    remembered = cmd.conn.remembered_digest if m.level >= 20 else None
    if remembered:
        key += remembered.encode()
        if last:
            cmd.conn.remembered_digest = None
    if not got:
        return b""
    try:
        return scrambler.decrypt(got, md5hex(key).encode())
    except (scrambler.ScramblerError, ValueError):
        raise CmdError("PasswordMismatch") from None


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
    ok = (known and password is None) or _digest_prompt(cmd, "Enter password: ", password)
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
    cmd.conn.remembered_digest = None  # client-SetPassword empties it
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
    cmd.conn.remembered_digest = None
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
        if "O" in flags:
            ok = md5hex(flags["O"].encode()) == old
        else:
            ok = _digest_prompt(cmd, "Enter old password: ", old)
        if not ok:
            raise CmdError("PasswordInvalid")
    if "P" in flags:
        new = again = flags["P"].encode()
    else:
        new = _scrambled_prompt(cmd, "Enter new password: ", user.name, False)
        again = _scrambled_prompt(cmd, "Re-enter new password: ", user.name, True)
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
        user.password = md5hex(new)
        user.tickets.clear()
        user.update = int(time.time())
    cmd.message("PasswordUpdated")
