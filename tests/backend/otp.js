'use strict';
// Prints the seeded owner's current one-time code, for signing in to the double by hand:
//   node tests/backend/otp.js
const { OWNER_OTP_SECRET } = require('./lib/accounts');
const totp = require('./lib/totp');
const code = totp.totp(OWNER_OTP_SECRET, Date.now());
process.stdout.write(`${code}\n`);
