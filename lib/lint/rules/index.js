// Every rule, in the order their findings come when two share a position.
'use strict';
const { syntax_error, not_a_string } = require('./problems.js');

module.exports = [
  syntax_error,
  not_a_string,
  require('./not-flat.js'),
  require('./duplicate-key.js'),
  require('./extra-key.js'),
  require('./placeholders.js'),
  require('./missing-key.js'),
];
