#!/usr/bin/python3
"""Summarises a DOM that headless chromium dumped (read from stdin) as JSON:
how often each element occurs, the attributes of every embed, object, param
and a element, the title and the visible text. With --scripting the page ran
with scripting on, so the content of noscript elements is plain text that
the browser does not show."""
import json
import sys
from html.parser import HTMLParser


class Summary(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.counts = {}
        self.elements = {"embed": [], "object": [], "param": [], "a": []}
        self.title = ""
        self.text = []
        self.stack = []

    def handle_starttag(self, tag, attrs):
        if SCRIPTING and "noscript" in self.stack:
            return
        self.counts[tag] = self.counts.get(tag, 0) + 1
        if tag in self.elements:
            self.elements[tag].append(dict(attrs))
        if tag not in ("embed", "param", "br", "meta", "img", "input", "link"):
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if tag in self.stack:
            while self.stack and self.stack.pop() != tag:
                pass

    def handle_data(self, data):
        if SCRIPTING and "noscript" in self.stack:
            return
        if "title" in self.stack:
            self.title += data
        elif "script" not in self.stack and "style" not in self.stack:
            self.text.append(data)


SCRIPTING = "--scripting" in sys.argv
parser = Summary()
parser.feed(sys.stdin.read())
print(json.dumps({"counts": parser.counts, "elements": parser.elements, "title": parser.title,
                  "text": " ".join(" ".join(parser.text).split())}))
