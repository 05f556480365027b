"""An OAuth 2.0 token introspection endpoint (RFC 7662) for dovecot's oauth2
passdb: one valid token, for one user.

usage: oauth2_introspect.py PORT TOKEN USER
"""
import http.server
import json
import sys
import urllib.parse

PORT, TOKEN, USER = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = urllib.parse.parse_qs(self.rfile.read(length).decode())
        token = form.get("token", [""])[0]
        body = {"active": True, "username": USER} if token == TOKEN else {"active": False}
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


http.server.HTTPServer(("127.0.0.1", PORT), Handler).serve_forever()
