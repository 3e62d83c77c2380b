#!/usr/bin/env python3
"""A loopback SMTP server for the mail tests (aiosmtpd): STARTTLS with the certificate given,
login of one user, each message saved as a file in a folder. Writes its port to a file once it
accepts connections and stops on SIGTERM. Listens on 127.0.0.1 only."""
import argparse
import os
import signal
import socket
import ssl

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--certificado", required=True)
    p.add_argument("--clave-privada", required=True)
    p.add_argument("--usuario", required=True)
    p.add_argument("--clave", required=True)
    p.add_argument("--carpeta", required=True)
    p.add_argument("--fichero-puerto", required=True)
    p.add_argument("--tamano-maximo", type=int, default=33554432)
    a = p.parse_args()

    class Guardar:
        async def handle_DATA(self, server, session, envelope):
            n = len([f for f in os.listdir(a.carpeta) if f.endswith(".eml")])
            base = os.path.join(a.carpeta, "%03d" % n)
            with open(base + ".rcpt", "w") as f:
                f.write("\n".join(envelope.rcpt_tos) + "\n")
            with open(base + ".tmp", "wb") as f:
                f.write(envelope.original_content)
            os.rename(base + ".tmp", base + ".eml")
            return "250 OK"

    def autenticar(server, session, envelope, mechanism, datos):
        ok = (isinstance(datos, LoginPassword) and datos.login == a.usuario.encode()
              and datos.password == a.clave.encode())
        return AuthResult(success=ok, handled=False)

    contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexto.load_cert_chain(a.certificado, a.clave_privada)
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    puerto = s.getsockname()[1]
    s.close()
    c = Controller(Guardar(), hostname="127.0.0.1", port=puerto, tls_context=contexto,
                   require_starttls=True, authenticator=autenticar, auth_required=True,
                   data_size_limit=a.tamano_maximo)
    c.start()
    with open(a.fichero_puerto + ".tmp", "w") as f:
        f.write(str(puerto))
    os.rename(a.fichero_puerto + ".tmp", a.fichero_puerto)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    c.stop()


if __name__ == "__main__":
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
    main()
