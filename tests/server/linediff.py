"""A minimal line diff, aligned the way the usual diff tools align it.

The longest common subsequence is found with the middle-snake search of
the O(ND) algorithm, after the common head and tail are taken off at
every level; the runs of changed lines are then slid over equal lines:
back as far as they go, then forward as far as they go, merging with
neighbouring runs, and back again to meet a run of the other file. Where
lines repeat, several alignments are equally short; this one is the one
the standard diff3 merges from, so that the model's merges match it.
"""


def _split(a, b, xoff, xlim, yoff, ylim):
    """The middle snake's point (x, y) of a[xoff:xlim] against b[yoff:ylim],
    both non-empty with no common head or tail."""
    dmin, dmax = xoff - ylim, xlim - yoff
    fmid, bmid = xoff - yoff, xlim - ylim
    fmin = fmax = fmid
    bmin = bmax = bmid
    odd = (fmid - bmid) & 1
    fd = {fmid: xoff}
    bd = {bmid: xlim}
    while True:
        # The forward search, one edit further in every diagonal.
        if fmin > dmin:
            fmin -= 1
            fd[fmin - 1] = -1
        else:
            fmin += 1
        if fmax < dmax:
            fmax += 1
            fd[fmax + 1] = -1
        else:
            fmax -= 1
        for d in range(fmax, fmin - 1, -2):
            tlo, thi = fd.get(d - 1, -1), fd.get(d + 1, -1)
            x = tlo + 1 if tlo >= thi else thi
            y = x - d
            while x < xlim and y < ylim and a[x] == b[y]:
                x += 1
                y += 1
            fd[d] = x
            if odd and bmin <= d <= bmax and bd[d] <= x:
                return x, y
        # The backward search, the same from the ends.
        if bmin > dmin:
            bmin -= 1
            bd[bmin - 1] = float("inf")
        else:
            bmin += 1
        if bmax < dmax:
            bmax += 1
            bd[bmax + 1] = float("inf")
        else:
            bmax -= 1
        for d in range(bmax, bmin - 1, -2):
            tlo, thi = bd.get(d - 1, float("inf")), bd.get(d + 1, float("inf"))
            x = tlo if tlo < thi else thi - 1
            y = x - d
            while xoff < x and yoff < y and a[x - 1] == b[y - 1]:
                x -= 1
                y -= 1
            bd[d] = x
            if not odd and fmin <= d <= fmax and x <= fd[d]:
                return x, y


def _compare(a, b, xoff, xlim, yoff, ylim, ca, cb):
    """Marks in ca and cb the lines of a[xoff:xlim] and b[yoff:ylim] that
    are not in their longest common subsequence."""
    stack = [(xoff, xlim, yoff, ylim)]
    while stack:
        xoff, xlim, yoff, ylim = stack.pop()
        while xoff < xlim and yoff < ylim and a[xoff] == b[yoff]:
            xoff += 1
            yoff += 1
        while xlim > xoff and ylim > yoff and a[xlim - 1] == b[ylim - 1]:
            xlim -= 1
            ylim -= 1
        if xoff == xlim:
            for y in range(yoff, ylim):
                cb[y] = True
        elif yoff == ylim:
            for x in range(xoff, xlim):
                ca[x] = True
        else:
            x, y = _split(a, b, xoff, xlim, yoff, ylim)
            stack.append((x, xlim, y, ylim))
            stack.append((xoff, x, yoff, y))


def _shift(lines, changed, other):
    """Slides the runs of changed lines of one file over equal lines (see
    the module's text); changed and other have a False guard at index -1
    (the last element) and at the end, as lists one longer than the
    files."""
    n = len(lines)
    i = j = 0
    while True:
        while i < n and not changed[i]:
            while other[j]:
                j += 1
            j += 1
            i += 1
        if i == n:
            return
        start = i
        i += 1
        while changed[i]:
            i += 1
        while other[j]:
            j += 1
        while True:
            runlength = i - start
            while start and lines[start - 1] == lines[i - 1]:
                start -= 1
                changed[start] = True
                i -= 1
                changed[i] = False
                while changed[start - 1]:
                    start -= 1
                j -= 1
                while other[j]:
                    j -= 1
            corresponding = i if other[j - 1] else n
            while i != n and lines[start] == lines[i]:
                changed[start] = False
                start += 1
                changed[i] = True
                i += 1
                while changed[i]:
                    i += 1
                j += 1
                while other[j]:
                    j += 1
                    corresponding = i
            if runlength == i - start:
                break
        while corresponding < i:
            start -= 1
            changed[start] = True
            i -= 1
            changed[i] = False
            j -= 1
            while other[j]:
                j -= 1


def _discards(lines, other_counts):
    """Per line: 1 for a line the other file lacks, which cannot match and
    is left out of the search; 2 for a line the other file holds so often
    that it only confuses the search, left out only inside a run of lines
    of the first kind; 0 otherwise."""
    end = len(lines)
    many = 5
    tem = end // 64
    while True:
        tem >>= 2
        if tem <= 0:
            break
        many *= 2
    d = []
    for line in lines:
        n = other_counts.get(line, 0)
        d.append(1 if n == 0 else 2 if n > many else 0)
    i = 0
    while i < end:
        if d[i] == 2:
            d[i] = 0
        elif d[i]:
            provisional = 0
            j = i
            while j < end and d[j]:
                if d[j] == 2:
                    provisional += 1
                j += 1
            while j > i and d[j - 1] == 2:
                j -= 1
                d[j] = 0
                provisional -= 1
            length = j - i
            if provisional * 4 > length:
                while j > i:
                    j -= 1
                    if d[j] == 2:
                        d[j] = 0
            else:
                minimum = 1
                tem = length >> 2
                while True:
                    tem >>= 2
                    if tem <= 0:
                        break
                    minimum <<= 1
                minimum += 1
                j = consec = 0
                while j < length:
                    if d[i + j] != 2:
                        consec = 0
                    else:
                        consec += 1
                        if consec == minimum:
                            j -= consec
                        elif consec > minimum:
                            d[i + j] = 0
                    j += 1
                for step in (1, -1):
                    if step < 0:
                        i += length - 1
                    consec = 0
                    for j in range(length):
                        k = i + step * j
                        if j >= 8 and d[k] == 1:
                            break
                        if d[k] == 2:
                            consec = 0
                            d[k] = 0
                        elif d[k] == 0:
                            consec = 0
                        else:
                            consec += 1
                        if consec == 3:
                            break
        i += 1
    return d


def _counts(lines):
    c = {}
    for line in lines:
        c[line] = c.get(line, 0) + 1
    return c


def changed_lines(a, b):
    """Two lists of flags: the lines of a and of b that the diff changes."""
    ca = [False] * (len(a) + 1)
    cb = [False] * (len(b) + 1)
    da, db = _discards(a, _counts(b)), _discards(b, _counts(a))
    ka = [i for i in range(len(a)) if not da[i]]
    kb = [i for i in range(len(b)) if not db[i]]
    for i in range(len(a)):
        ca[i] = bool(da[i])
    for i in range(len(b)):
        cb[i] = bool(db[i])
    sa, sb = [a[i] for i in ka], [b[i] for i in kb]
    fa, fb = [False] * len(sa), [False] * len(sb)
    _compare(sa, sb, 0, len(sa), 0, len(sb), fa, fb)
    for k, i in enumerate(ka):
        ca[i] = fa[k]
    for k, i in enumerate(kb):
        cb[i] = fb[k]
    _shift(a, ca, cb)
    _shift(b, cb, ca)
    return ca[: len(a)], cb[: len(b)]


def opcodes(a, b):
    """The diff of two sequences as (tag, i1, i2, j1, j2) tuples, tags
    "equal", "replace", "delete" and "insert", in order."""
    ca, cb = changed_lines(a, b)
    out = []
    i = j = 0
    while i < len(a) or j < len(b):
        if i < len(a) and j < len(b) and not ca[i] and not cb[j]:
            i0, j0 = i, j
            while i < len(a) and j < len(b) and not ca[i] and not cb[j]:
                i += 1
                j += 1
            out.append(("equal", i0, i, j0, j))
            continue
        i0, j0 = i, j
        while i < len(a) and ca[i]:
            i += 1
        while j < len(b) and cb[j]:
            j += 1
        tag = "replace" if i > i0 and j > j0 else "delete" if i > i0 else "insert"
        out.append((tag, i0, i, j0, j))
    return out
