#!/usr/bin/env python3
"""Prints the test-server scenario of the page benchmark: the folder
//depot/big/ with one subfolder and N files (default 1000), some of them
opened, some behind their head revision, so the rows show every kind of
status cell."""
import sys


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    out = ["protocol server2=33 xfiles=3", "",
           "command dirs args //depot/big/*",
           "    send client-FstatInfo dir=//depot/big/sub", "",
           "command fstat args //depot/big/*"]
    for i in range(count):
        head = i % 7 + 1
        fields = [f"depotFile=//depot/big/file{i:04d}.c", f"headRev={head}",
                  "headType=text", "headAction=edit", f"headChange={i + 10}",
                  "headTime=1300000000", f"fileSize={1000 + i}"]
        fields.append(f"haveRev={head - 1 if i % 5 == 0 else head}")
        if i % 9 == 0:
            fields += ["action=edit", "type=text", "actionOwner=nobody", "change=default"]
        out.append("    send client-FstatInfo " + " ".join(fields))
    out += ["", "default", '    error failed:1:6:1 "unknown command %command%"']
    print("\n".join(out))


if __name__ == "__main__":
    main()
