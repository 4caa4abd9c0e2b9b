# An SMTP server for the alert tests: STARTTLS required, then AUTH with the one user and
# password given; every message is written to DIR/N.eml. Prints its port, then serves until
# killed.
import asyncio
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

cert, key, folder, user, password = sys.argv[1:6]


class Sink:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(folder, "%d.eml" % self.count)
        with open(path + ".part", "wb") as out:
            out.write(("X-Rcpt: %s\r\n" % ",".join(envelope.rcpt_tos)).encode())
            out.write(envelope.original_content)
        os.rename(path + ".part", path)
        return "250 OK"


def check(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == user.encode() and auth_data.password == password.encode()
    return AuthResult(success=ok)


probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
controller = Controller(Sink(), hostname="127.0.0.1", port=port, tls_context=context,
                        require_starttls=True, authenticator=check, auth_require_tls=True)
controller.start()
print(port, flush=True)
while True:
    time.sleep(3600)
