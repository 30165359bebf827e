// Check of the identity that an updater script asserts against the running
// system's build properties.
#pragma once

struct CheckDetail;

// Reads the script at `scriptPath` and the properties at
// `buildPropertiesPath` (both only read, both closed again on every path) and
// prints nothing. The script's device and product assertions are
// alternatives: the check passes when either value equals the property of the
// same name; when `strict`, the first fingerprint line of the properties must
// also equal one of the first two fingerprints the script asserts.
//
// Returns 0 when the identity is confirmed; 3 when the script cannot be
// opened; 2 when (strict) the script asserts no fingerprint, when it asserts
// neither device nor product, or when the properties cannot be opened; 14
// (strict) when the build fingerprint matches no asserted one; 15 when
// (strict) the properties have no fingerprint line, or when they have neither
// a device nor a product line; 13 when neither device nor product matches.
// When several of these apply, the first in this order decides.
//
// Values are compared exactly, spaces and carriage returns included. An empty
// value matches nothing. A value longer than its storage (127 characters for
// device and product, 255 for a fingerprint) is never cut: it is taken as
// empty, so it matches nothing either. An assertion whose value has no
// closing double quote on its line is ignored, as if the line were absent.
// When `detail` is given, a failure also says why, naming the values
// compared.
int checkBuildIdentity(bool strict, const char *scriptPath,
                       const char *buildPropertiesPath,
                       CheckDetail *detail = nullptr);
