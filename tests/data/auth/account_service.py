"""A stand-in account service for the tests: HTTPS on 127.0.0.1.

    python3 account_service.py FOLDER [--certificate=trusted|stranger|wrong-host]

Makes a test CA (FOLDER/ca.pem, the one the client is told to trust) and a
server certificate:
  trusted     signed by the test CA for 127.0.0.1
  stranger    signed by another CA that nobody trusts
  wrong-host  signed by the test CA, but for another host name only

Replies come from FOLDER/plan.json: {"PATH": [reply, ...], ...}, served in
order for each path. A reply is an object with
  "status"  HTTP status (200 when absent)
  "json"    a value sent as the JSON body, or
  "body"    a text sent as it is, with "type" as its content type
  "location" a Location header (for a redirect)
  "delay"   seconds to wait before replying
  "do"      "close": close the connection without a reply;
            "hang": never reply;
            "cut": send the headers and part of the body, then close.
A request with no reply left gets 404 and a text body.

Each request is appended to FOLDER/requests.jsonl before it is answered, as
one JSON object of method, path, authorization, content_type and body. The
port goes to FOLDER/port once the server listens.
"""

import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time

OPENSSL = "openssl"


def openssl(*args):
    subprocess.run([OPENSSL, *args], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(folder, name):
    key = os.path.join(folder, name + ".key")
    cert = os.path.join(folder, name + ".pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", key, "-out", cert, "-days", "2",
            "-subj", "/CN=Zarvo test " + name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, cert


def make_server_certificate(folder, ca_key, ca_cert, alt_names):
    key = os.path.join(folder, "server.key")
    request = os.path.join(folder, "server.csr")
    cert = os.path.join(folder, "server.pem")
    extensions = os.path.join(folder, "server.ext")
    with open(extensions, "w") as out:
        out.write("basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n"
                  "subjectAltName=" + alt_names + "\n")
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=account service")
    openssl("x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key,
            "-CAcreateserial", "-days", "2", "-out", cert, "-extfile", extensions)
    return key, cert


def make_certificates(folder, kind):
    ca_key, ca_cert = make_ca(folder, "ca")
    if kind == "stranger":
        ca_key, ca_cert = make_ca(folder, "stranger")
    names = "DNS:accounts.elsewhere.test" if kind == "wrong-host" else "IP:127.0.0.1,DNS:localhost"
    return make_server_certificate(folder, ca_key, ca_cert, names)


class Plan:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.queues = json.load(f)
        self.lock = threading.Lock()

    def next_reply(self, path):
        with self.lock:
            queue = self.queues.get(path) or []
            return queue.pop(0) if queue else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "authorization": self.headers.get("Authorization"),
            "content_type": self.headers.get("Content-Type"),
            "body": body.decode("utf-8", "replace"),
        }
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.record(self.rfile.read(length) if length else b"")
        reply = self.server.plan.next_reply(self.path)
        if reply is None:
            reply = {"status": 404, "body": "no scripted reply", "type": "text/plain"}
        time.sleep(reply.get("delay", 0))
        action = reply.get("do")
        if action == "close":
            self.close_connection = True
            return
        if action == "hang":
            time.sleep(3600)
            return
        if "json" in reply:
            body = json.dumps(reply["json"]).encode("utf-8")
            kind = "application/json"
        else:
            body = reply.get("body", "").encode("utf-8")
            kind = reply.get("type", "text/plain")
        self.send_response(reply.get("status", 200))
        self.send_header("Content-Type", kind)
        if "location" in reply:
            self.send_header("Location", reply["location"])
        self.send_header("Content-Length", str(len(body) + (100 if action == "cut" else 0)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        if action == "cut":
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        # The handshake happens in the handler's thread, so a client that
        # refuses the certificate never holds up the others.
        sock, address = self.socket.accept()
        return self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


def main():
    folder = sys.argv[1]
    kind = "trusted"
    for arg in sys.argv[2:]:
        if arg.startswith("--certificate="):
            kind = arg.split("=", 1)[1]
    key, cert = make_certificates(folder, kind)

    server = Server(("127.0.0.1", 0), Handler)
    server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.tls.load_cert_chain(cert, key)
    server.plan = Plan(os.path.join(folder, "plan.json"))
    server.log_path = os.path.join(folder, "requests.jsonl")
    server.log_lock = threading.Lock()
    open(server.log_path, "w").close()

    port_file = os.path.join(folder, "port")
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
