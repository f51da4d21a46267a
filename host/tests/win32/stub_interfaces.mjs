// Writes, from the WebView2 SDK's header, a base class per named interface
// that answers every method with E_NOTIMPL, so a test double overrides only
// what the host uses. Usage: node stub_interfaces.mjs WebView2.h out.hpp I1 I2 ...
import { readFileSync, writeFileSync } from 'node:fs';

const [header, out, ...names] = process.argv.slice(2);
const lines = readFileSync(header, 'utf8').split(/\r?\n/);

function methodsOf(name) {
  const start = lines.findIndex((l) => new RegExp(`^\\s+${name} : public \\w+\\s*$`).test(l));
  if (start < 0) throw new Error(`${name} is not declared in ${header}`);
  const methods = [];
  let current = null;
  for (let i = start + 1; i < lines.length; i++) {
    const line = lines[i].replace(/\/\*.*?\*\//g, '').trim();
    if (line === '};') break;
    if (line.startsWith('DECLSPEC_XFGVIRT')) continue;
    if (line.startsWith('virtual')) current = '';
    if (current === null) continue;
    current += ' ' + line;
    if (current.trimEnd().endsWith('= 0;')) {
      methods.push(current.replace(/^\s*virtual\s+/, '').replace(/\s*=\s*0;\s*$/, '').replace(/\s+/g, ' ').trim());
      current = null;
    }
  }
  return methods;
}

let text = `// Generated from the WebView2 SDK's header by stub_interfaces.mjs.
#pragma once
#include "platform/win32/webview2_sdk.hpp"
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace mb::test::webview2 {
template <typename Interface> class NotImplemented;
`;
for (const name of names) {
  text += `template <> class NotImplemented<${name}> : public ${name} {\n public:\n`;
  for (const m of methodsOf(name)) text += `  ${m} override { return E_NOTIMPL; }\n`;
  text += '};\n';
}
text += '}  // namespace mb::test::webview2\n#pragma GCC diagnostic pop\n';
writeFileSync(out, text);
