# Ordinary mail HTML made only of the elements and attributes the sanitiser
# keeps, with the references real senders write (named, numeric with
# leading zeros, quotes, ampersands in links, quoted font names in styles,
# values wrapped over lines).
# With no input, prints the documents as a JSON list. With a JSON list of
# {"in": ..., "out": ...} on stdin, reads both with html5lib as a browser
# would and prints one line per difference in text content or in the value
# of an attribute of the input (styles compared declaration by declaration).
import json, random, sys
import html5lib

rng = random.Random(51)
CONTAINERS = ["p", "div", "span", "b", "strong", "i", "em", "u", "s", "blockquote", "pre", "code",
              "h1", "h2", "h3", "li", "td", "th", "a"]
PIECES = ["Tom &amp; Jerry", "&quot;quoted&quot;", "it&#39;s", "&apos;", "caf&eacute;", "&copy; 2026",
          "&nbsp;", "a&mdash;b", "&#8217;", "&#x2014;", "&#0000233;", "&#x00000e9;", "&lt;tag&gt;",
          "5 &lt; 6", "AT&T", "&unknown;", "&copy=1", "&ampx", "&notit;", "&#9;tab", "&Eacute;&eacute",
          "你好", "naïve", "x & y", "100%", "&#128512;", "&#150;"]
FONTS = ["&quot;Calibri&quot;,sans-serif", "'Segoe UI',Arial", "&quot;Microsoft YaHei&quot;",
         "&#39;Times New Roman&#39;, serif"]
STYLES = ["color:red", "color:&#35;1e293b", "font-size:14px", "margin:0\r\n0 8px",
          "line-height:1.5", "text-align:center", "border:1px solid #ccc", "padding:4px 8px"]
LINKS = ["https://ex.test/path?a=1&amp;b=2", "https://ex.test/?q=caf&eacute;&amp;x=&#49;",
         "https://ex.test/?copy=1&copy=2", "http://ex.test/a&#0000035;frag",
         "mailto:ann@ex.test?subject=Tom%20&amp;%20Jerry"]


def quote(value):
    if '"' in value:
        return "'" + value + "'"
    return '"' + value + '"'


def text():
    return " ".join(rng.choice(PIECES) for _ in range(rng.randrange(1, 4)))


def wrapped(value):
    # Word and Outlook wrap long attribute values between words.
    return value.replace(" ", rng.choice([" ", "\r\n", "\n", " "]), 1)


def style():
    decls = rng.sample(STYLES, rng.randrange(1, 3))
    if rng.random() < 0.6:
        decls.append("font-family:" + rng.choice(FONTS))
    rng.shuffle(decls)
    return "; ".join(decls)


def element(depth):
    tag = rng.choice(CONTAINERS)
    attrs = []
    if rng.random() < 0.5:
        attrs.append(("title", wrapped(text())))
    if rng.random() < 0.5:
        attrs.append(("style", wrapped(style())))
    if tag == "a":
        attrs.append(("href", rng.choice(LINKS)))
    if tag in ("td", "th") and rng.random() < 0.5:
        attrs.append(("colspan", str(rng.randrange(1, 5))))
    if tag in ("p", "div", "td") and rng.random() < 0.3:
        attrs.append(("align", rng.choice(["left", "center", "right"])))
    if tag == "td" and rng.random() < 0.3:
        attrs.append(("bgcolor", rng.choice(["#ffffff", "&#35;eeeeee", "red"])))
    inner = text()
    if depth < 2 and rng.random() < 0.5:
        inner += element(depth + 1)
    if rng.random() < 0.3:
        inner += "<br>" + text()
    if rng.random() < 0.3:
        alt = wrapped(text()).replace('"', "&quot;")
        inner += '<img alt="%s" src="%s">' % (alt, rng.choice(["cid:logo@ex.test", "cid:a&amp;b",
                                                             "data:image/png;base64,iVBORw0KGgo="]))
    head = "".join(" %s=%s" % (name, quote(value)) for name, value in attrs)
    if tag in ("td", "th"):
        return "<table><tr><%s%s>%s</%s></tr></table>" % (tag, head, inner, tag)
    if tag == "li":
        return "<ul><li%s>%s</li></ul>" % (head, inner)
    return "<%s%s>%s</%s>" % (tag, head, inner, tag)


def documents():
    return [element(0) + element(0) for _ in range(150)]


def declarations(css):
    out = []
    for decl in css.split(";"):
        if decl.strip():
            name, _, value = decl.partition(":")
            out.append((name.strip().lower(), value.strip()))
    return out


def compare(cases):
    for i, case in enumerate(cases):
        source = html5lib.parse(case["in"], namespaceHTMLElements=False)
        result = html5lib.parse(case["out"], namespaceHTMLElements=False)
        if "".join(source.itertext()) != "".join(result.itertext()):
            print(i, "text", repr("".join(source.itertext())), repr("".join(result.itertext())))
        a = list(source.iter())
        b = list(result.iter())
        if [e.tag for e in a] != [e.tag for e in b]:
            print(i, "elements", [e.tag for e in a], [e.tag for e in b])
            continue
        for x, y in zip(a, b):
            for name, value in x.attrib.items():
                got = y.attrib.get(name)
                if name == "style":
                    value, got = declarations(value), declarations(got or "")
                if value != got:
                    print(i, x.tag, name, repr(value), repr(got))


data = sys.stdin.read()
if data.strip():
    compare(json.loads(data))
else:
    json.dump(documents(), sys.stdout, ensure_ascii=False)
