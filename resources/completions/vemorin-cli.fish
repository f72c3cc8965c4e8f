# fish completion for vemorin-cli

complete -c vemorin-cli -s a -l all-matches -d 'List every match of an item, not only the best one'
complete -c vemorin-cli -s r -l subdirectories -d 'Walk the subdirectories of a folder'
complete -c vemorin-cli -s R -l no-subdirectories -d "Analyse a folder's own files only"
complete -c vemorin-cli -s p -l pe-resources -d 'Also identify the resources of Windows PE images'
complete -c vemorin-cli -s P -l no-pe-resources -d 'Do not look inside PE images'
complete -c vemorin-cli -s x -l exclude -x -d 'Skip files whose name matches one of the ;-separated wildcards'
complete -c vemorin-cli -s m -l database -r -F -d 'Magic database, a folder of sources or a compiled file'
complete -c vemorin-cli -s j -l engines -x -d 'Identify with N engines at once'
complete -c vemorin-cli -s f -l format -x -a 'text csv xml html rtf json' -d 'Output format'
complete -c vemorin-cli -s o -l output -r -F -d 'Write there instead of standard output'
complete -c vemorin-cli -s T -l files-from -r -F -d 'Also analyse the paths listed in a file, one per line'
complete -c vemorin-cli -s l -l list-database -d 'List the entries of the database instead'
complete -c vemorin-cli -l check-database -r -F -d 'Check whether libmagic accepts a database'
complete -c vemorin-cli -l compile-database -r -F -d 'Compile a folder of sources to -o FILE or FOLDER.mgc'
complete -c vemorin-cli -l compare-database -r -F -d 'Show only the answers that differ with another database'
complete -c vemorin-cli -s h -l help -d 'Show the options'
complete -c vemorin-cli -s V -l version -d 'Show the version'
