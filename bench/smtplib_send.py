"""The reference of bench_mailsend: Python's smtplib sending the mails of a
mail folder, one connection per message, as the program's sender must.

    python3 smtplib_send.py HOST PORT FOLDER

Each file's first line holds the address before its first comma; the rest
is the HTML body. Prints the seconds the sending took (building each
message, connecting, sending, QUIT), so the interpreter's start is left out.
"""

import email.message
import email.utils
import os
import smtplib
import sys
import time


def main(host, port, folder):
    names = sorted(n for n in os.listdir(folder) if ".mai." in n or ".sent." in n)
    files = []
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            first, _, body = f.read().decode("latin-1").partition("\r\n")
        files.append((first.split(",")[0], body))
    start = time.perf_counter()
    for address, body in files:
        msg = email.message.EmailMessage()
        msg["Date"] = email.utils.formatdate(localtime=True)
        msg["Message-ID"] = email.utils.make_msgid()
        msg["From"] = "Prof <prof@example.org>"
        msg["To"] = address
        msg["Subject"] = "Final Examination"
        msg.set_content(body, subtype="html", cte="quoted-printable")
        with smtplib.SMTP(host, port) as s:
            s.send_message(msg)
    print("%.6f" % (time.perf_counter() - start), flush=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
