// Writes the LiveKit signalling messages as a .proto file for protoc, from the message
// types of the @livekit/protocol package: every message reachable from SignalRequest and
// SignalResponse, with its field numbers, kinds, oneofs and enums exactly as the package
// carries them. Usage: node make_proto.mjs OUT.proto
import { writeFileSync } from 'node:fs';
import { proto3 } from '@bufbuild/protobuf';
import * as livekit from '@livekit/protocol';

const { SignalRequest, SignalResponse } = livekit;

const scalarNames = {
  1: 'double', 2: 'float', 3: 'int64', 4: 'uint64', 5: 'int32', 6: 'fixed64', 7: 'fixed32',
  8: 'bool', 9: 'string', 12: 'bytes', 13: 'uint32', 15: 'sfixed32', 16: 'sfixed64',
  17: 'sint32', 18: 'sint64',
};
const pkg = 'livekit';

const messages = new Map(); // typeName -> MessageType
const enums = new Map(); // typeName -> EnumType
const imports = new Set();

function visitMessage(type) {
  if (messages.has(type.typeName)) return;
  if (!type.typeName.startsWith(pkg + '.')) {
    imports.add(type.typeName);
    return;
  }
  messages.set(type.typeName, type);
  for (const f of type.fields.list()) {
    if (f.kind === 'message') visitMessage(f.T);
    else if (f.kind === 'enum') visitEnum(f.T);
    else if (f.kind === 'map') {
      if (f.V.kind === 'message') visitMessage(f.V.T);
      else if (f.V.kind === 'enum') visitEnum(f.V.T);
    }
  }
}

function visitEnum(type) {
  enums.set(type.typeName, type);
}

visitMessage(SignalRequest);
visitMessage(SignalResponse);

// A nested type needs its parent message in the file too.
const allMessages = new Map();
for (const value of Object.values(livekit))
  if (typeof value === 'function' && value.typeName && value.fields) allMessages.set(value.typeName, value);
let grew = true;
while (grew) {
  grew = false;
  for (const name of [...messages.keys(), ...enums.keys()]) {
    const parent = name.slice(0, name.lastIndexOf('.'));
    if (parent === pkg || messages.has(parent)) continue;
    if (!allMessages.has(parent)) throw new Error(`nested type ${name} without its parent`);
    visitMessage(allMessages.get(parent));
    grew = true;
  }
}

function localRef(typeName) {
  if (typeName.startsWith('google.protobuf.')) return '.' + typeName;
  return '.' + typeName; // fully qualified: no scoping surprises
}

function typeOf(kind, T) {
  if (kind === 'scalar') return scalarNames[T];
  return localRef(T.typeName);
}

function fieldLine(f, indent) {
  const label = f.repeated ? 'repeated ' : f.opt ? 'optional ' : '';
  let type;
  if (f.kind === 'map') type = `map<${scalarNames[f.K]}, ${typeOf(f.V.kind, f.V.T)}>`;
  else type = typeOf(f.kind, f.T);
  const opts = f.repeated && f.packed === false && f.kind !== 'message' ? ' [packed = false]' : '';
  return `${indent}${label}${type} ${f.name} = ${f.no}${opts};`;
}

function children(parentName) {
  const childMessages = [...messages.keys()].filter((n) => n.slice(0, n.lastIndexOf('.')) === parentName);
  const childEnums = [...enums.keys()].filter((n) => n.slice(0, n.lastIndexOf('.')) === parentName);
  return { childMessages, childEnums };
}

function writeEnum(type, indent) {
  const short = type.typeName.slice(type.typeName.lastIndexOf('.') + 1);
  const lines = [`${indent}enum ${short} {`];
  const seen = new Set();
  let aliased = false;
  for (const v of type.values) {
    if (seen.has(v.no)) aliased = true;
    seen.add(v.no);
  }
  if (aliased) lines.push(`${indent}  option allow_alias = true;`);
  for (const v of type.values) lines.push(`${indent}  ${v.name} = ${v.no};`);
  lines.push(`${indent}}`);
  return lines;
}

function writeMessage(type, indent) {
  const short = type.typeName.slice(type.typeName.lastIndexOf('.') + 1);
  const lines = [`${indent}message ${short} {`];
  const inner = indent + '  ';
  const { childMessages, childEnums } = children(type.typeName);
  for (const e of childEnums) lines.push(...writeEnum(enums.get(e), inner));
  for (const m of childMessages) lines.push(...writeMessage(messages.get(m), inner));
  const oneofsDone = new Set();
  for (const f of type.fields.list()) {
    if (f.oneof && !f.opt) {
      if (oneofsDone.has(f.oneof.name)) continue;
      oneofsDone.add(f.oneof.name);
      lines.push(`${inner}oneof ${f.oneof.name} {`);
      for (const g of f.oneof.fields) lines.push(fieldLine(g, inner + '  '));
      lines.push(`${inner}}`);
    } else {
      lines.push(fieldLine(f, inner));
    }
  }
  lines.push(`${indent}}`);
  return lines;
}

const wellKnown = {
  'google.protobuf.Timestamp': 'google/protobuf/timestamp.proto',
  'google.protobuf.Duration': 'google/protobuf/duration.proto',
  'google.protobuf.Empty': 'google/protobuf/empty.proto',
  'google.protobuf.Struct': 'google/protobuf/struct.proto',
  'google.protobuf.Value': 'google/protobuf/struct.proto',
  'google.protobuf.ListValue': 'google/protobuf/struct.proto',
};

const out = ['// Generated from the @livekit/protocol package by make_proto.mjs; do not edit.',
  'syntax = "proto3";', `package ${pkg};`, 'option optimize_for = LITE_RUNTIME;', ''];
for (const name of imports) {
  if (!wellKnown[name]) throw new Error(`no import known for ${name}`);
}
for (const file of new Set([...imports].map((n) => wellKnown[n]))) out.push(`import "${file}";`);
out.push('');
const { childMessages, childEnums } = children(pkg);
for (const e of childEnums.sort()) out.push(...writeEnum(enums.get(e), ''), '');
for (const m of childMessages.sort()) out.push(...writeMessage(messages.get(m), ''), '');
writeFileSync(process.argv[2], out.join('\n'));
