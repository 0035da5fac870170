// The emulator signs a Content-Length of "0" as "" for every service version, but that rule
// only holds from version 2015-02-21; our client speaks 2011-08-18, where "0" is signed.
// Restrict the rule to the versions it belongs to. Runs after `npm ci`; safe to run twice.
const fs = require("fs");
const path = require("path");

const base = path.join(__dirname, "node_modules", "azurite", "dist", "src");
const files = [
  path.join(base, "blob", "authentication", "BlobSharedKeyAuthenticator.js"),
  path.join(base, "queue", "authentication", "QueueSharedKeyAuthenticator.js"),
];
const from = 'headerName === constants_1.HeaderConstants.CONTENT_LENGTH && value === "0")';
const to = 'headerName === constants_1.HeaderConstants.CONTENT_LENGTH && value === "0" && ' +
  '(request.getHeader("x-ms-version") || "") >= "2015-02-21")';

for (const file of files) {
  const text = fs.readFileSync(file, "utf8");
  if (text.includes(to)) continue;
  if (!text.includes(from)) {
    console.error(`patch-content-length: pattern not found in ${file}`);
    process.exit(1);
  }
  fs.writeFileSync(file, text.replace(from, to));
}
