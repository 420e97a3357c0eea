-- More messages than the engine's report queue holds (100): the job is held until the host has
-- fetched them, so a host that does not drain the queue as the job runs waits for ever.
for i = 1, 250 do
  report("line " .. i)
end
