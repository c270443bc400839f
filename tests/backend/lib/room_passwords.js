'use strict';
// Passwords of the protected rooms, by room id as text. Test fixtures only.

function roomPasswords() {
  return { 2: 'khaleej-2024', 5: 'diamond-2024', 8: 'tarab-2024' };
}

module.exports = { roomPasswords };
