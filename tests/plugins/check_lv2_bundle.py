#!/usr/bin/env python3
"""Checks the LV2 bundle's Turtle files as a host reads them: each one parses (through Debian's
sordi, the Turtle reader LV2 hosts are built on), and together they describe one instrument with
one MIDI input, two audio outputs, the four envelope parameters, the host's free-wheeling and
enabled ports, and no output control port (a host may look at each one every period), all ports
numbered from 0 without a gap; and that it reports VERSION, as its release's revision and (LV2 has
no major version: that is the URI's) as its minor and micro versions, the version's last two numbers.

Usage: check_lv2_bundle.py BUNDLE_DIR PLUGIN_URI VERSION
"""

import re
import subprocess
import sys
from pathlib import Path

LV2 = "http://lv2plug.in/ns/lv2core#"
ATOM = "http://lv2plug.in/ns/ext/atom#"
MIDI_EVENT = "http://lv2plug.in/ns/ext/midi#MidiEvent"
PATCH = "http://lv2plug.in/ns/ext/patch#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
DOAP = "http://usefulinc.com/ns/doap#"
DOAP_NAME = DOAP + "name"

# parameter id: (label, minimum, maximum, default)
PARAMETERS = {
    "ATTACK": ("Attack", 0.0, 1.0, 0.0),
    "DECAY": ("Decay", 0.0, 3.0, 2.0),
    "SUSTAIN": ("Sustain", 0.0, 1.0, 1.0),
    "RELEASE": ("Release", 0.0, 5.0, 0.0),
}

TRIPLE = re.compile(r'^(\S+) (\S+) (.*) \.$')

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read_turtle(path):
    """The file's triples as (subject, predicate, object) strings in N-Triples form."""
    result = subprocess.run(["sordi", "-o", "ntriples", str(path), path.resolve().as_uri()],
                            capture_output=True, text=True)
    check(result.returncode == 0 and not result.stderr.strip(),
          f"{path.name} does not parse: {result.stderr.strip()}")
    triples = []
    for line in result.stdout.splitlines():
        match = TRIPLE.match(line)
        if check(match is not None, f"{path.name}: unreadable triple {line!r}"):
            triples.append(match.groups())
    return triples


def iri(name):
    return f"<{name}>"


def literal_text(term):
    match = re.match(r'^"(.*)"(\^\^<.*>|@.*)?$', term)
    return match.group(1) if match else None


def main():
    bundle = Path(sys.argv[1])
    uri = sys.argv[2]
    version = sys.argv[3]
    plugin = iri(uri)

    manifest = read_turtle(bundle / "manifest.ttl")
    plugins = [s for s, p, o in manifest if p == iri(RDF_TYPE) and o == iri(LV2 + "Plugin")]
    check(plugins == [plugin], f"manifest lists plug-ins {plugins}, expected [{plugin}]")

    binaries = [o for s, p, o in manifest if s == plugin and p == iri(LV2 + "binary")]
    check(len(binaries) == 1 and Path(binaries[0][1:-1].removeprefix("file://")).is_file(),
          f"the plug-in's binary {binaries} is not a file in the bundle")

    described_in = {o for s, p, o in manifest if s == plugin and p == iri(RDFS + "seeAlso")}
    triples = list(manifest)
    for document in described_in:
        triples += read_turtle(Path(document[1:-1].removeprefix("file://")))
    for other in sorted(set(bundle.glob("*.ttl")) - {bundle / "manifest.ttl"}):
        read_turtle(other)

    def objects(subject, predicate):
        return [o for s, p, o in triples if s == subject and p == iri(predicate)]

    types = objects(plugin, RDF_TYPE)
    check(iri(LV2 + "InstrumentPlugin") in types, f"the plug-in is not an instrument: {types}")
    check(objects(plugin, DOAP_NAME) == ['"Velloria"'],
          f"the plug-in's name is {objects(plugin, DOAP_NAME)}")

    revisions = [literal_text(o) for release in objects(plugin, DOAP + "release")
                 for o in objects(release, DOAP + "revision")]
    check(revisions == [version], f"the plug-in's release revision is {revisions}, expected {version}")
    *_, minor, micro = ["0", "0"] + version.split(".")
    for predicate, expected_number in (("minorVersion", minor), ("microVersion", micro)):
        found = [literal_text(o) for o in objects(plugin, LV2 + predicate)]
        check(found == [expected_number], f"lv2:{predicate} is {found}, expected {expected_number}")

    ports = [set(objects(port, RDF_TYPE)) for port in objects(plugin, LV2 + "port")]
    ports_by_node = dict(zip(objects(plugin, LV2 + "port"), ports))

    def count(*kinds):
        return sum(1 for types in ports if {iri(k) for k in kinds} <= types)

    check(count(LV2 + "OutputPort", LV2 + "AudioPort") == 2,
          f"{count(LV2 + 'OutputPort', LV2 + 'AudioPort')} audio outputs, expected 2")
    check(count(LV2 + "InputPort", LV2 + "AudioPort") == 0, "the plug-in has audio inputs")

    indices = sorted(int(literal_text(o) or -1) for node in ports_by_node for o in objects(node, LV2 + "index"))
    check(indices == list(range(len(ports))), f"port indices {indices}, expected 0 to {len(ports) - 1}")

    output_controls = [objects(node, LV2 + "symbol") for node, types in ports_by_node.items()
                       if {iri(LV2 + "OutputPort"), iri(LV2 + "ControlPort")} <= types]
    check(output_controls == [], f"output control ports {output_controls}, expected none")

    for designation in ("freeWheeling", "enabled"):
        designated = [node for node, types in ports_by_node.items()
                      if iri(LV2 + "InputPort") in types and iri(LV2 + designation) in objects(node, LV2 + "designation")]
        check(len(designated) == 1, f"{len(designated)} input ports designated lv2:{designation}, expected 1")

    midi_inputs = [node for node, types in ports_by_node.items()
                   if {iri(LV2 + "InputPort"), iri(ATOM + "AtomPort")} <= types
                   and iri(MIDI_EVENT) in objects(node, ATOM + "supports")]
    check(len(midi_inputs) == 1, f"{len(midi_inputs)} MIDI inputs, expected 1")

    prefix = uri + ":"
    expected = {iri(prefix + name) for name in PARAMETERS}
    for access in ("writable", "readable"):
        listed = set(objects(plugin, PATCH + access))
        check(listed == expected, f"patch:{access} lists {sorted(listed)}, expected {sorted(expected)}")

    for name, (label, minimum, maximum, default) in PARAMETERS.items():
        parameter = iri(prefix + name)
        check(iri(LV2 + "Parameter") in objects(parameter, RDF_TYPE), f"{name} is not an lv2:Parameter")
        check(objects(parameter, RDFS + "label") == [f'"{label}"'],
              f"{name} is labelled {objects(parameter, RDFS + 'label')}, expected {label}")
        for predicate, value in (("minimum", minimum), ("maximum", maximum), ("default", default)):
            found = [literal_text(o) for o in objects(parameter, LV2 + predicate)]
            check(len(found) == 1 and found[0] is not None and float(found[0]) == value,
                  f"{name}'s {predicate} is {found}, expected {value}")

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
