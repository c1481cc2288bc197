using Xunit;

// One process-wide X display and one last error code: the test classes run
// one after another.
[assembly: CollectionBehavior(DisableTestParallelization = true)]
