// The diagnostics of a catalogue (the linter's shared rules, the reader's problems, unused keys)
// and of a source file (unknown keys), each with source "korvath" and the rule's name as code.
'use strict';
const { lint } = require('korvath/lib/lint');
const { DiagnosticSeverity, DiagnosticTag } = require('vscode-languageserver');

const SEVERITIES = {
  error: DiagnosticSeverity.Error,
  warning: DiagnosticSeverity.Warning,
  info: DiagnosticSeverity.Information,
  information: DiagnosticSeverity.Information,
  hint: DiagnosticSeverity.Hint,
};

function diagnostic(range, severity, code, message, data) {
  const result = { range, severity, source: 'korvath', code, message };
  if (data !== undefined) result.data = data;
  return result;
}

function whole_line(line) {
  return { start: { line, character: 0 }, end: { line: line + 1, character: 0 } };
}

function failure_diagnostic(failure) {
  return diagnostic(whole_line(0), DiagnosticSeverity.Error, failure.code, failure.message);
}

function finding_range(text, finding, encoding) {
  const start = text.to_client(finding.line, finding.col, encoding);
  const end =
    finding.endLine !== undefined && finding.endCol !== undefined
      ? text.to_client(finding.endLine, finding.endCol, encoding)
      : { line: start.line, character: start.character + 1 };
  return { start, end };
}

// The missing key a finding names, when the reference has it (for the code action that adds it).
function missing_key_named(finding, reference) {
  if (!reference) return undefined;
  for (const match of finding.message.matchAll(/"((?:[^"\\]|\\.)*)"|`([^`]*)`|'([^']*)'/g)) {
    const key = match[1] ?? match[2] ?? match[3];
    if (reference.keys.has(key)) return key;
  }
  return undefined;
}

function problem_diagnostics(catalogue, encoding) {
  return catalogue.problems.map((problem) =>
    diagnostic(finding_range(catalogue.problem_text, problem, encoding), DiagnosticSeverity.Error, problem.rule, problem.message));
}

// `open`: the catalogue is open in the editor, so it gets every rule and the unused-key hints
// (`with_unused`, once every source is indexed); a catalogue on disk only gets what stops it
// being read: the reader's problems, or a failure to read it.
function catalogue_diagnostics(project, catalogue, encoding, open, with_unused) {
  if (catalogue.failure) return [failure_diagnostic(catalogue.failure)];
  if (!open) return problem_diagnostics(catalogue, encoding);
  const reference = project.reference_of(catalogue.namespace);
  const compared = reference && reference !== catalogue && !reference.failure ? reference : null;
  const findings = lint(
    { file: catalogue.file, entries: catalogue.entries, problems: catalogue.problems },
    compared ? { reference: { file: compared.file, entries: compared.entries } } : {},
  );
  const result = [];
  for (const finding of findings) {
    // The reader's problems point into the text just read; while it is broken the entries (and
    // so the other findings) are those of the last text that was whole.
    const text = catalogue.problems.some((problem) => problem.rule === finding.rule) ? catalogue.problem_text : catalogue.text;
    const severity = SEVERITIES[finding.severity] ?? DiagnosticSeverity.Warning;
    if (finding.file !== undefined && finding.file !== catalogue.file && compared) {
      // About the reference's key (missing-key): shown at the top of this catalogue, pointing there.
      const key = missing_key_named(finding, compared);
      const found = diagnostic(whole_line(0), severity, finding.rule, finding.message, key === undefined ? undefined : { key });
      found.range = { start: { line: 0, character: 0 }, end: { line: 0, character: 1 } };
      found.relatedInformation = [{ location: { uri: compared.uri, range: finding_range(compared.text, finding, encoding) }, message: `in ${compared.locale}` }];
      result.push(found);
      continue;
    }
    result.push(diagnostic(finding_range(text, finding, encoding), severity, finding.rule, finding.message));
  }
  for (const problem of problem_diagnostics(catalogue, encoding)) {
    if (!result.some((other) => other.code === problem.code && other.range.start.line === problem.range.start.line && other.range.start.character === problem.range.start.character)) result.push(problem);
  }
  if (with_unused) {
    for (const entry of catalogue.entries) {
      if (project.is_used(catalogue.namespace, entry.key)) continue;
      const found = diagnostic(catalogue.key_range(entry, encoding), DiagnosticSeverity.Hint, 'unused-key',
        `"${entry.key}" is used by no call in the sources`, { key: entry.key });
      found.tags = [DiagnosticTag.Unnecessary];
      result.push(found);
    }
  }
  return result;
}

function source_diagnostics(project, source, encoding) {
  if (source.failure) return [failure_diagnostic(source.failure)];
  const result = [];
  for (const call of source.calls) {
    if (call.dynamic) continue;
    const { namespace, key } = project.resolve(call);
    if (project.keys_for(namespace, key).length > 0) continue;
    const where = project.namespaces.has(namespace) ? `the catalogues of ${namespace}` : `any catalogue: there is no namespace ${namespace}`;
    result.push(
      diagnostic(source.text.range_to_client(call.literal_start, call.literal_end, encoding), DiagnosticSeverity.Warning, 'unknown-key',
        `"${key}" is not in ${where}`, { namespace, key }),
    );
  }
  return result;
}

module.exports = { catalogue_diagnostics, source_diagnostics };
