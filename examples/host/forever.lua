-- Runs until the host stops it: for trying a host's stop, pause and resume.
report("started")
while true do
end
